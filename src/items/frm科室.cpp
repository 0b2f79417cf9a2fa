#include "frm科室.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/loadedrows.h"

namespace kv::items {

namespace {
const QString kCaption = QStringLiteral("农合科室对应");
QString quoted(QString text) { return text.replace(u'\'', QStringLiteral("''")); }
// A mapping as compared: "<code>|<name>" ("|" for none).
QString mappingText(const QString& code, const QString& name) { return code + u'|' + name; }
}  // namespace

frm科室::frm科室(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm科室"));
    setWindowTitle(kCaption);
    resize(640, 420);
    ui::Forms::add(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    msh_ = new ui::FlexGrid(this);
    msh_->setObjectName(QStringLiteral("msh"));
    layout->addWidget(msh_);
    txt_ = new QLineEdit(msh_);
    txt_->setObjectName(QStringLiteral("txt"));
    txt_->setFont(QFont(QStringLiteral("宋体")));
    txt_->hide();
    txt_->installEventFilter(this);
    connect(msh_, &ui::FlexGrid::EnterCell, this, [this] { PlaceEditor(); });
    Load科室();
    init();
}

void frm科室::init() {
    const int widths[7] = {50, 0, 1500, 1800, 2200, 1800, 2200};
    for (int c = 0; c < std::min(msh_->Cols(), 7); ++c) msh_->setColWidth(c, widths[c]);
}

void frm科室::Load科室() {
    const ui::WorkInProgress work(this);
    gstrSQL = QStringLiteral(
        "select '' z,t.id ,t.编码 医院科室编码,t.名称 医院科室名称,z.农合科室编码,z.农合科室名称\r\n"
        "from  部门表 t,农合科室对应 z\r\n"
        "where (t.撤档时间 is null or t.撤档时间>sysdate) and exists (select 1 from 部门性质说明 c\r\n"
        "      where t.id=c.部门id and c.服务对象<>0 and c.工作性质 in('临床','治疗','手术'))\r\n"
        "      and z.id(+)=t.id\r\n"
        "order by t.编码,t.名称");
    try {
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, kCaption);
        msh_->setFixedRows(1);
        msh_->setFixedCols(1);
        msh_->setRecordset(rs);
        msh_->setRows(msh_->Rows() + 1);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
    }
}

void frm科室::reloadAt(const QString& id) {
    Load科室();
    init();
    for (int r = msh_->FixedRows(); r < msh_->Rows(); ++r)
        if (msh_->TextMatrix(r, 2).trimmed() == id) {
            msh_->setRow(r);
            break;
        }
}

void frm科室::PlaceEditor() {
    const int col = msh_->Col(), row = msh_->Row();
    const bool last = row == msh_->Rows() - 1;
    if (!(col == 5 || (col == 3 && last))) {
        txt_->hide();
        return;
    }
    const double tx = msh_->twipsPerPixelX(), ty = msh_->twipsPerPixelY();
    txt_->setGeometry(int(msh_->CellLeft() / tx), int(msh_->CellTop() / ty), int((msh_->CellWidth() - 10) / tx),
                      int((msh_->CellHeight() - 10) / ty));
    txt_->setText(msh_->TextMatrix(row, col));
    txt_->selectAll();
    txt_->show();
    txt_->raise();
    txt_->setFocus();
}

void frm科室::chooseFromList() {
    const QString text = txt_->text();
    if (text.trimmed().isEmpty()) return;
    QString sql = QStringLiteral("   Select rownum id,z.* ") + QStringLiteral("   From 农合科室代码 z where z.名称 like '") +
                  quoted(text) + QStringLiteral("%' or z.简码 like '") + quoted(text.toUpper()) + QStringLiteral("%' ");
    gstrSQL = sql;
    const QPoint corner = txt_->mapToGlobal(QPoint(0, 0));
    float left = float(corner.x() * 15), top = float(corner.y() * 15), height = float(txt_->height() * 15);
    Variant insure(gintInsure);
    // The choice and the mapping it stores hold the window.
    const ui::WorkInProgress work(this);
    ui::WorkInProgress::letEventsRun();
    RecordsetPtr chosen;
    try {
        chosen = gobjComLib->kvDatabase->ShowSQLSelect(nullptr, sql, 0, QStringLiteral("农合科室选择"), false, QString(),
                                                       QString(), false, false, true, left, top, height, false, false,
                                                       false, insure);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    if (!chosen || chosen->eof() || chosen->bof()) return;
    const int row = msh_->Row(), col = msh_->Col();
    const QString id = msh_->TextMatrix(row, 2).trimmed();
    // The last, empty row has no department: nothing is stored for it.
    if (id.isEmpty()) return;
    const QString code = chosen->value(QStringLiteral("代码")).toText();
    const QString name = chosen->value(QStringLiteral("名称")).toText();
    // The delete and the insert are one unit: a failing insert keeps the
    // previous mapping.
    QString number;
    try {
        number = SqlNumber(id);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    // What the window lists of the department: one row per stored mapping
    // (a department mapped twice is listed twice, an unmapped one once with
    // an empty mapping).  The choice replaces every stored mapping of the
    // department, so it goes on only while they are all still as listed.
    QStringList listed;
    int rowsListed = 0;
    for (int r = msh_->FixedRows(); r < msh_->Rows(); ++r)
        if (msh_->TextMatrix(r, 2).trimmed() == id) {
            ++rowsListed;
            if (const QString shown = mappingText(msh_->TextMatrix(r, 5), msh_->TextMatrix(r, 6)); shown != u'|')
                listed << shown;
        }
    listed.sort();
    // An error rolls the unit back before the error centre asks.
    const UnitEnd end = inUnitOfWork([&] {
        RecordsetPtr rs = gcnOracle->openRecordset(
            QStringLiteral("select 农合科室编码,农合科室名称 from 农合科室对应 where id=") + number +
            QStringLiteral(" for update"));
        QStringList stored;
        if (!rs->eof()) rs->moveFirst();
        for (; !rs->eof(); rs->moveNext()) {
            const auto text = [&](int field) {
                const Variant v = rs->value(field);
                return v.isNothing() ? QString() : v.toText();
            };
            // A row with neither code nor name maps nothing: the department
            // counts as unmapped, as the window lists it, and the choice
            // replaces the row.
            if (const QString held = mappingText(text(0), text(1)); held != u'|') stored << held;
        }
        stored.sort();
        if (stored != listed) return false;
        gcnOracle->execute(QStringLiteral("delete from 农合科室对应 where id=") + number);
        gcnOracle->execute(QStringLiteral("insert into 农合科室对应(id,农合科室编码,农合科室名称)  values(") + number +
                           QStringLiteral(",'") + quoted(code) + QStringLiteral("','") + quoted(name) +
                           QStringLiteral("')"));
        return true;
    });
    if (end == UnitEnd::GaveUp) return;
    if (end == UnitEnd::Refused) {
        // Another desk set, changed or removed a mapping of the department
        // since the window listed it: the list shows what is stored now.
        const QString dept = msh_->TextMatrix(row, 4);
        txt_->hide();
        reloadAt(id);
        ui::MsgBox(ChangedByOtherDesk(QStringLiteral("科室[") + dept + QStringLiteral("]的农合对应")), ui::vbExclamation,
                   gstrSysName, this);
        return;
    }
    if (rowsListed > 1) {
        // Its several rows are one now.
        txt_->hide();
        reloadAt(id);
        msh_->setFocus();
        const int at = msh_->Row();
        if (at + 1 < msh_->Rows()) msh_->setRow(at + 1);
        return;
    }
    msh_->setTextMatrix(row, col, code);
    msh_->setTextMatrix(row, col + 1, name);
    txt_->hide();
    msh_->setFocus();
    if (row + 1 < msh_->Rows()) msh_->setRow(row + 1);
}

bool frm科室::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int row = msh_->Row() + (key == Qt::Key_Up ? -1 : 1);
            msh_->setFocus();
            if (row >= msh_->FixedRows() && row < msh_->Rows()) msh_->setRow(row);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseFromList();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::items
