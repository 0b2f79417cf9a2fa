// The class window's grids (run-time parameters, bands) and its commands:
// class, centre, parameter and band editing, help and the splitters.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <functional>

#include "bandeditor.h"
#include "centreeditor.h"
#include "classeditor.h"
#include "classwindow.h"
#include "detailgrids.h"
#include "platform/ui/listview.h"
#include "parameditor.h"
#include "savechecks.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/frmSet.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::classes {

namespace {

const QString kBoundFormat = QStringLiteral("###;-###; ; ");
const QString kAmountFormat = QStringLiteral("########0.00;-########0.00; ; ");

// Runs an editor's opening; a failure while it loads goes to the error
// centre (the editors have no handling of their own while loading).
template <class F>
bool guarded(F&& f) {
    bool result = false;
    withErrCenter([&] { result = f(); });
    return result;
}

// A delete asked about first: under the wait cursor, one unit of work runs
// the call `call` only while the class (and centre) `asked` is as the
// question showed it; one another desk deleted, changed or made again under
// its number since is refused, told (once the unit has ended) and the window
// refreshed.  `deleted` brings the window up to date after the commit.
// `busy`, when given, refuses inside the unit while another desk's work on
// what the delete takes away stands (its refusal; "" to go on): told, the
// window kept as it is.
void deleteAsAsked(const SaveOwner& asked, const QString& call, const QString& title,
                   const std::function<void()>& deleted, const std::function<QString()>& busy = {}) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString refused, standing;
    const UnitEnd end = inUnitOfWork([&] {
        standing.clear();
        refused = NotAsAsked(asked, title);
        if (!refused.isEmpty()) return false;
        if (busy) standing = busy();
        if (!standing.isEmpty()) return false;
        gstrSQL = call;
        ExecuteProcedure(gstrSQL, title);
        return true;
    });
    if (end == UnitEnd::Refused) {
        QApplication::restoreOverrideCursor();
        if (!standing.isEmpty())
            ui::MsgBox(standing, ui::vbExclamation, gstrSysName, frm医保类别::instance());
        else
            TellGone(refused);
        return;
    }
    if (end == UnitEnd::Committed) deleted();
    QApplication::restoreOverrideCursor();
}

// Whether the rows of a parameter (中心, 参数值) hold the one the parameter
// grid lists for `centre`: a row of that centre or of none, its value shown
// as listed.
bool listsValue(const LoadedRows& rows, long centre, const QString& name, const QString& listed) {
    for (long r = 0; r < rows.rowCount(); ++r) {
        const Variant& c = rows.value(r, 0);
        if ((c.isNothing() || c.toLong() == centre) && DisplayedParameter(name, rows.value(r, 1)) == listed) return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------ the grids

void frm医保类别::InitGrids() {
    grid::setRows(msh参数_, 2);
    grid::setCols(msh参数_, 2);
    grid::setText(msh参数_, 0, 0, QStringLiteral("参数名"));
    grid::setText(msh参数_, 0, 1, QStringLiteral("参数值"));
    msh参数_->setColWidth(0, 1900);
    msh参数_->setColWidth(1, 3200);
    for (int c = 0; c < 2; ++c) {
        grid::setColAlignment(msh参数_, c, ui::flexAlignLeftCenter);
        msh参数_->setFixedAlignment(c, ui::flexAlignCenterCenter);
    }
    grid::setCell(msh参数_, 1, 0);

    grid::setCols(msh分段_, 4);
    const int widths[] = {1500, 1000, 1000, 2000};
    const int aligns[] = {ui::flexAlignLeftCenter, ui::flexAlignRightCenter, ui::flexAlignRightCenter,
                          ui::flexAlignLeftCenter};
    for (int c = 0; c < 4; ++c) {
        msh分段_->setColWidth(c, widths[c]);
        grid::setColAlignment(msh分段_, c, aligns[c]);
    }
}

void frm医保类别::Fill参数() {
    const ui::WorkInProgress work(this);
    grid::setRows(msh参数_, 2);
    grid::setText(msh参数_, 1, 0, QString());
    grid::setText(msh参数_, 1, 1, QString());
    if (selectedClassIndex() < 0 || cmb中心_->currentIndex() < 0) return;
    gstrSQL = QStringLiteral("select 参数名,参数值 from 保险参数 where 险类=") + QString::number(selectedClass()) +
              QStringLiteral(" and (中心=") + QString::number(chosenCentre()) +
              QStringLiteral(" or 中心 is null) and 参数名 not like '%密码%' and 参数名 not in('卡验证码') and "
                             "(是否固定<>1 Or 是否固定 Is null ) order by 序号");
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, windowTitle());
    std::vector<std::pair<QString, QString>> rows;
    for (; !rs->eof(); rs->moveNext()) {
        const Variant name = rs->value(QStringLiteral("参数名"));
        if (name.isNothing()) continue;  // a nameless row cannot be shown
        rows.emplace_back(name.toText(), DisplayedParameter(name.toText(), rs->value(QStringLiteral("参数值"))));
    }
    if (rows.empty()) return;
    grid::setRows(msh参数_, int(rows.size()) + 1);
    for (int i = 0; i < int(rows.size()); ++i) {
        grid::setText(msh参数_, i + 1, 0, rows[size_t(i)].first);
        grid::setText(msh参数_, i + 1, 1, rows[size_t(i)].second);
    }
}

void frm医保类别::SetGridTitle(int lngRow, const QString& strText, bool blnTitle, long lngRowData) {
    grid::setMergeRow(msh分段_, lngRow, blnTitle);
    grid::setRowData(msh分段_, lngRow, lngRowData);
    const QStringList parts = strText.split(u',');
    for (int c = 0; c < grid::cols(msh分段_); ++c)
        grid::setText(msh分段_, lngRow, c, blnTitle ? strText : parts.value(c));
    grid::setRowColours(msh分段_, lngRow, blnTitle ? 0xE6F5FD : 0xD0D0D0, blnTitle ? 0x800000 : 0);
}

void frm医保类别::Fill分段() {
    const ui::WorkInProgress work(this);
    const QString header = QStringLiteral("名称,下限,上限,备注");
    grid::setRows(msh分段_, 0);
    if (selectedClassIndex() < 0 || cmb中心_->currentIndex() < 0) {
        grid::setRows(msh分段_, 9);
        SetGridTitle(0, QStringLiteral("保险人群年龄段"), true, 1);
        SetGridTitle(1, header, false, 1);
        SetGridTitle(3, QStringLiteral("支付费用档"), true, 0);
        SetGridTitle(4, header, false, 0);
        grid::setCell(msh分段_, 2, 0);
        return;
    }
    const QString cls = QString::number(selectedClass());
    const QString centre = QString::number(chosenCentre());
    gstrSQL = QStringLiteral("select A.在职,A.名称,A.下限,A.上限,B.名称 as 人群名称,B.序号 ") +
              QStringLiteral("   ,nvl(全额统筹,0) as 全额统筹,nvl(无起付线,0) as 无起付线,nvl(无封顶线,0) as 无封顶线") +
              QStringLiteral(" from 保险年龄段 A ,保险人群 B") +
              QStringLiteral(" where A.险类(+)=B.险类 and A.在职(+)=B.序号 and A.中心(+)=") + centre +
              QStringLiteral(" and B.险类=") + cls + QStringLiteral(" Order by A.在职,A.年龄段");
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, windowTitle());
    const int ages = int(rs->recordCount());
    grid::setRows(msh分段_, ages > 0 ? ages + 2 : 3);
    SetGridTitle(0, QStringLiteral("保险人群年龄段"), true, 1);
    SetGridTitle(1, header, false, 1);
    for (int r = 2; !rs->eof(); ++r, rs->moveNext()) {
        grid::setMergeRow(msh分段_, r, false);
        const bool hasBand = !rs->value(QStringLiteral("在职")).isNothing();
        grid::setText(msh分段_, r, 0,
                      StoredText(rs->value(hasBand ? QStringLiteral("名称") : QStringLiteral("人群名称"))));
        grid::setText(msh分段_, r, 1, vb::Format(rs->value(QStringLiteral("下限")), kBoundFormat));
        grid::setText(msh分段_, r, 2, vb::Format(rs->value(QStringLiteral("上限")), kBoundFormat));
        grid::setText(msh分段_, r, 3,
                      AgeRemark(hasBand, rs->value(QStringLiteral("全额统筹")), rs->value(QStringLiteral("无起付线")),
                                rs->value(QStringLiteral("无封顶线"))));
        grid::setRowData(msh分段_, r, long(rs->value(QStringLiteral("序号")).toLong()));
    }
    gstrSQL = QStringLiteral("select 名称,下限,上限 from 保险费用档 ") + QStringLiteral("where 险类=") + cls +
              QStringLiteral(" and 中心=") + centre + QStringLiteral(" Order by 档次");
    OpenRecord(rs, windowTitle());
    const int r0 = grid::rows(msh分段_);
    const int fees = int(rs->recordCount());
    grid::setRows(msh分段_, fees > 0 ? r0 + fees + 2 : r0 + 3);
    SetGridTitle(r0, QStringLiteral("保险支付费用档"), true, 0);
    SetGridTitle(r0 + 1, header, false, 0);
    for (int r = r0 + 2; !rs->eof(); ++r, rs->moveNext()) {
        grid::setMergeRow(msh分段_, r, false);
        grid::setText(msh分段_, r, 0, StoredText(rs->value(QStringLiteral("名称"))));
        grid::setText(msh分段_, r, 1, vb::Format(rs->value(QStringLiteral("下限")), kAmountFormat));
        grid::setText(msh分段_, r, 2, vb::Format(rs->value(QStringLiteral("上限")), kAmountFormat));
        grid::setRowData(msh分段_, r, 0);
    }
    // The current row starts on the first band, clear of the title.
    grid::setCell(msh分段_, 2, 0);
}

// ------------------------------------------------------------ classes

void frm医保类别::editAdd() {
    if (!guarded([] { return frm医保类别编辑::编辑医保类别(QString()); })) return;
    ItemClick(lvwKind_S_->selectedIndex());
    SetMenu();
}

void frm医保类别::editModify() {
    const int index = lvwKind_S_->selectedIndex();
    if (index < 0) return;
    const QString number = lvwKind_S_->key(index).mid(1);
    if (!guarded([&] { return frm医保类别编辑::编辑医保类别(number); })) return;
    ItemClick(lvwKind_S_->selectedIndex());
    SetMenu();
}

void frm医保类别::editDelete() {
    const int index = lvwKind_S_->selectedIndex();
    if (index < 0) return;
    // What the question is about, as the list shows it.
    SaveOwner asked{lvwKind_S_->key(index).mid(1).toLong()};
    asked.className = lvwKind_S_->text(index);
    const int answer = ui::MsgBox(QStringLiteral("你确认要删除“") + asked.className +
                                      QStringLiteral("”医保类别吗？"),
                                  ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this);
    if (answer != ui::vbYes) return;
    // The delete and the list brought up to date hold the window.
    const ui::WorkInProgress work(this);
    const QString key = lvwKind_S_->key(index);
    // The delete deletes only the class it asked about.
    const QString call = QStringLiteral("kv_保险类别_delete(") + key.mid(1) + QStringLiteral(")");
    deleteAsAsked(asked, call, windowTitle(), [&] {
        mstrKey_.clear();
        lvwKind_S_->removeAt(lvwKind_S_->indexOfKey(key));
        const int remaining = lvwKind_S_->count();
        if (remaining > 0) {
            const int next = index < remaining ? index : remaining - 1;
            lvwKind_S_->select(next);
            lvwKind_S_->ensureVisible(next);
            ItemClick(lvwKind_S_->selectedIndex());
        } else {
            cmb中心_->clear();
            cmb中心_->hide();
            lbl中心_->hide();
            layoutWindow();
            withErrCenter([&] { FillDetail(); });
        }
    },
                  // Not while a desk's call about the class stands: its
                  // match would be stored for a class that is gone.
                  [&] { return ClassClaimed(asked.cls, windowTitle()); });
}

// ------------------------------------------------------------ centres

void frm医保类别::centerAdd() {
    if (selectedClassIndex() < 0) return;
    const long cls = selectedClass();
    guarded([&] { return frm医保类别中心::编辑保险中心(cls, QString()); });
}

void frm医保类别::centerModify() {
    if (selectedClassIndex() < 0 || chosenCentre() < 0) return;
    const long cls = selectedClass();
    const QString centre = QString::number(chosenCentre());
    guarded([&] { return frm医保类别中心::编辑保险中心(cls, centre); });
}

void frm医保类别::centerDelete() {
    if (cmb中心_->currentIndex() < 0) return;
    // What the question is about, as the window lists it: the centre of the
    // class selected.
    const SaveOwner asked = ListedOwner(selectedClass(), chosenCentre());
    const int answer = ui::MsgBox(QStringLiteral("你确认要删除“") + cmb中心_->currentText() +
                                      QStringLiteral("”医保中心吗？"),
                                  ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this);
    if (answer != ui::vbYes) return;
    const ui::WorkInProgress work(this);
    // The delete deletes only the centre it asked about.
    const QString call = QStringLiteral("kv_保险中心目录_delete(%1,%2)")
                             .arg(QString::number(asked.cls), QString::number(asked.centre));
    deleteAsAsked(asked, call, windowTitle(), [&] {
        cmb中心_->removeItem(cmb中心_->currentIndex());
        if (cmb中心_->count() > 0) cmb中心_->setCurrentIndex(0);
        withErrCenter([&] { FillDetail(); });
    });
}

void frm医保类别::centerParameter() {
    if (selectedClassIndex() < 0) return;
    const int cls = selectedClass();
    // The settings are saved for the class as this window lists it.
    const QString listed = lvwKind_S_->text(selectedClassIndex());
    bool classGone = false;
    if (guarded([&] { return 参数设置_TAVRYB(cls, &classGone, listed); })) withErrCenter([&] { Fill参数(); });
    // Another desk deleted the class, or made another under its number: the
    // window lists what is stored.
    else if (classGone) Fill类别();
}

void frm医保类别::centerSect() {
    if (selectedClassIndex() < 0 || chosenCentre() < 0) return;
    const long cls = selectedClass(), centre = chosenCentre();
    if (guarded([&] { return frm医保类别档次::档次设置(cls, centre); })) withErrCenter([&] { Fill分段(); });
}

void frm医保类别::centerYear(int index) {
    if (selectedClassIndex() < 0) return;
    QAction* item = mnuCenterYear(index);
    if (!item) return;
    const QString caption = item->text();
    // The caption is the group's name and its access key, "名称(&n)".
    const qsizetype paren = caption.lastIndexOf(QStringLiteral("(&"));
    const QString name = paren >= 0 ? caption.left(paren) : caption;
    const long cls = selectedClass(), centre = chosenCentre();
    if (guarded([&] { return frm医保年龄段::档次设置(cls, centre, index + 1, name); }))
        withErrCenter([&] { Fill分段(); });
}

// ------------------------------------------------------------ parameters

void frm医保类别::parameterAdd() {
    guarded([] {
        frm参数::Show(1);
        return true;
    });
}

void frm医保类别::parameterModify() {
    const int row = grid::row(msh参数_) < 0 ? 1 : grid::row(msh参数_);
    const QString name = grid::text(msh参数_, row, 0);
    // The box starts with the stored value, not the value as shown; a
    // masked value is not shown at all and an empty box keeps it.
    // What is read is what the save may write over.
    QString value;
    LoadedRows stored;
    const bool masked = name.contains(QStringLiteral("口令"));
    if (!name.isEmpty() && selectedClassIndex() >= 0) {
        const ui::WorkInProgress work(this);
        withErrCenter([&] {
            stored = frm参数::ReadStored(selectedClass(), chosenCentre(), name, windowTitle());
            if (!masked) value = stored.empty() ? QString() : StoredText(stored.value(0, 0));
        });
    }
    guarded([&] {
        frm参数::Show(0, name, value, masked, stored);
        return true;
    });
}

void frm医保类别::parameterDelete() {
    const int row = grid::row(msh参数_);
    // Without a selected class there is no parameter to delete.
    if (row <= 0 || selectedClassIndex() < 0) return;
    const QString listedName = grid::text(msh参数_, row, 0);
    const QString listedValue = grid::text(msh参数_, row, 1);
    const long cls = selectedClass(), centre = chosenCentre();
    // The class and centre the parameter is listed under, as listed.
    const SaveOwner owner = ListedOwner(cls, centre);
    // What the delete will delete (the name's rows of every centre of the
    // class), as they stand when the question is asked.
    LoadedRows stored;
    if (!withErrCenter([&] {
            stored = LoadedRows::read(
                QStringLiteral("select 中心,参数值 from 保险参数 where 险类=[1] and 参数名=[2] order by 中心,参数值"),
                windowTitle(), {Variant(qlonglong(cls)), Variant(listedName)});
        }))
        return;
    QString name = listedName;
    name.replace(u'\'', QStringLiteral("''"));
    const int answer = ui::MsgBox(QStringLiteral("你确定要删除参数[") + name + QStringLiteral("]吗？"),
                                  ui::vbYesNo | ui::vbInformation, QString(), this);
    if (answer == ui::vbNo) return;
    const ui::WorkInProgress work(this);
    // The delete deletes only the parameter it asked about: its rows as they
    // stood at the question, the one the grid lists for the centre chosen
    // among them with the value listed.  One another desk deleted, changed
    // or moved to another centre since is refused, and so is one of a class
    // or centre another desk deleted, or made again under its number (its
    // rows may look the same), since the window listed it.
    QString refused, ownerGone;
    const QString what = QStringLiteral("参数[") + listedName + u']';
    // The delete joins the host's open transaction, or is its own unit.
    const UnitEnd end = inUnitOfWork([&] {
        refused = ownerGone = GoneOwner(owner, windowTitle());
        if (!refused.isEmpty()) return false;
        if (!StillExists(QStringLiteral("select 参数名 from 保险参数 where 险类=[1] and 参数名=[2]"), windowTitle(),
                         {Variant(qlonglong(cls)), Variant(listedName)}))
            refused = DeletedByOtherDesk(what);
        else if (!stored.unchanged(windowTitle()) || !listsValue(stored, centre, listedName, listedValue))
            refused = ChangedByOtherDesk(what);
        if (!refused.isEmpty()) return false;
        gstrSQL = QStringLiteral("Delete From 保险参数 t Where t.险类=") + QString::number(cls) +
                  QStringLiteral(" And t.参数名='") + name + QStringLiteral("'");
        gcnOracle->execute(gstrSQL);
        return true;
    });
    if (end == UnitEnd::Refused && !ownerGone.isEmpty()) {
        // The class or centre listed is gone: the window lists what is there.
        TellGone(refused);
        return;
    }
    if (end == UnitEnd::Refused) ui::MsgBox(refused, ui::vbExclamation, gstrSysName, this);
    if (end != UnitEnd::GaveUp) withErrCenter([&] { Fill参数(); });
}

// ------------------------------------------------------ grid double-clicks

void frm医保类别::mshParameterDblClick() {
    QAction* a = action(QStringLiteral("mnuCenterParameter"));
    if (a->isVisible() && a->isEnabled()) centerParameter();
}

void frm医保类别::mshBandDblClick() {
    const int row = grid::row(msh分段_);
    if (row < 0) return;
    const long group = grid::rowData(msh分段_, row);
    if (group != 0) {
        // The group items are enabled together with the fee bands (SetMenu).
        // A group's item is shown only while the class has that group: the
        // age title and header rows (group 1) open nothing for a class
        // without group 1, so that no bands are written for a group that
        // does not exist.
        QAction* item = mnuCenterYear(int(group - 1));
        if (!action(QStringLiteral("mnuCenterSect"))->isEnabled() || !item || !item->isVisible()) return;
        centerYear(int(group - 1));
        return;
    }
    QAction* sect = action(QStringLiteral("mnuCenterSect"));
    if (sect->isVisible() && sect->isEnabled()) centerSect();
}

// ------------------------------------------------------------ help

void frm医保类别::helpTitle() {
    if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
}

void frm医保类别::helpAbout() {
    if (gobjComLib)
        gobjComLib->ShowAbout(this, QApplication::applicationName(), ProductName(),
                              QStringLiteral("%1.%2.%3")
                                  .arg(QString::number(KV_VERSION_MAJOR), QString::number(KV_VERSION_MINOR),
                                       QString::number(KV_VERSION_PATCH)));
}

// ------------------------------------------------------------ splitters

void frm医保类别::dragSplitV(int deltaTwips) {
    const int left = picSplitV_->x() * 15 + deltaTwips;
    const int room = central_->width() * 15 - left - picSplitV_->width() * 15;
    if (left > 2000 && room > 1000) {
        picSplitV_->move(left / 15, picSplitV_->y());
        lvwKind_S_->resize(picSplitV_->x() - lvwKind_S_->x(), lvwKind_S_->height());
        layoutWindow();
    }
    lvwKind_S_->setFocus();
}

void frm医保类别::dragSplitH(int deltaTwips) {
    const int top = picSplitH_->y() * 15 + deltaTwips;
    const int gridTop = msh参数_->y() * 15;
    const int bandBottom = (msh分段_->y() + msh分段_->height()) * 15;
    if (top > gridTop + 500 && bandBottom > top + picSplitH_->height() * 15 + 1000) {
        picSplitH_->move(picSplitH_->x(), top / 15);
        msh参数_->resize(msh参数_->width(), picSplitH_->y() - msh参数_->y());
        layoutWindow();
    }
    msh参数_->setFocus();
}

}  // namespace kv::classes
