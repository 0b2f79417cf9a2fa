#include "frm保险病种对码.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/ui/celleditor.h"
#include "platform/ui/commitbeforeclick.h"
#include "platform/ui/forms.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/loadedrows.h"
#include "shared/params.h"
#include "shared/texthelpers.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("保险病种对码");
const char* const kWorkButtons[] = {"cmdContrast", "cmdAll", "cmdNotCode", "cmdAudto", "cmdSave", "cmdUpServer", "cmdEditUp"};

QString lines(std::initializer_list<const char*> parts, int klass) {
    QStringList out;
    for (const char* p : parts) out << QString::fromUtf8(p);
    return out.join(QStringLiteral("\r\n")).replace(QStringLiteral("697"), QString::number(klass));
}

}  // namespace

QString matchPercent(int row, int rows) {
    // Half away from zero, two decimals: 3 of 8 is "37.50 %".
    const qint64 hundredths = (qint64(row) * 10000 * 2 + rows) / (2 * qint64(rows));
    // Written out by hand into one buffer: the loops call it for every row.
    char16_t text[32];
    char16_t digits[20];
    int d = 0;
    qint64 whole = hundredths / 100;
    do {
        digits[d++] = char16_t(u'0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    int n = 0;
    while (d > 0) text[n++] = digits[--d];
    const int cents = int(hundredths % 100);
    text[n++] = u'.';
    text[n++] = char16_t(u'0' + cents / 10);
    text[n++] = char16_t(u'0' + cents % 10);
    text[n++] = u' ';
    text[n++] = u'%';
    return QString(reinterpret_cast<const QChar*>(text), n);
}

// The change upload's two readings of the log (each entry with its date, so
// that the upload removes only the entries it read); the save's lock counts
// what they would send.
QString changeLogQuery(const QString& operation, int klass, int diseases) {
    QString only;
    if (diseases > 0) {
        QStringList marks;
        for (int i = 1; i <= diseases; ++i) marks << QStringLiteral("[%1]").arg(i);
        only = QStringLiteral(" And HisID In (") + marks.join(u',') + u')';
    }
    return QStringLiteral(" select a.id as 疾病ID,a.编码 as 疾病编码,a.名称 as 疾病名称,c.id as 医保ID,c.编码 as 医保编码,c.名称 as 医保名称,b.日志日期") +
           QStringLiteral(" from 疾病编码目录 a ,(Select HisID as 疾病ID,医保ID as 病种ID,日期,"
                          "To_Char(日期,'yyyy-mm-dd hh24:mi:ss') as 日志日期 from 医保对照日志 where 操作 = '") +
           operation + QStringLiteral("' And 险类='") + QString::number(klass) + u'\'' + only +
           QStringLiteral(") b ,保险病种 c") + QStringLiteral(" where a.id = b.疾病id and b.病种id  =c.id order by b.日期");
}

int allowedColumnPosition(int col, int position, int idPosition) {
    if (col == idPosition) return -1;
    return position <= idPosition ? col : position;
}

void frm保险病种对码::ShowMe(QWidget* owner, int 险类) {
    frm保险病种对码 w(owner, 险类);
    ui::execModal(w);
}

frm保险病种对码::frm保险病种对码(QWidget* owner, int 险类) : ui::FormDialog(owner), 险类_(险类) {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm保险病种对码"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(1000, 534);

    vsfDisease_ = new ui::FlexGrid(this);
    vsfDisease_->setObjectName(QStringLiteral("vsfDisease"));
    vsfDisease_->setCols(matchcol::count);
    vsfDisease_->setRows(1);
    vsfDisease_->setFixedRows(1);
    vsfDisease_->setFixedCols(1);
    vsfDisease_->setSelectionMode(ui::flexSelectionByRow);
    struct Col {
        const char* header;
        int width;
        int align;
        int fixedAlign;
    };
    const Col cols[] = {{"", 285, 9, 9},
                        {"医保更新ID", 0, 9, 9},
                        {"操作", 795, 4, 4},
                        {"疾病ID", 0, 1, 4},
                        {"疾病编码", 1080, 1, 4},
                        {"疾病名称", 2370, 1, 4},
                        {"医保ID", 0, 1, 4},
                        {"医保编码", 1005, 1, 4},
                        {"医保名称", 900, 1, 4}};
    for (int c = 0; c < matchcol::count; ++c) {
        vsfDisease_->setTextMatrix(0, c, QString::fromUtf8(cols[c].header));
        vsfDisease_->setColWidth(c, cols[c].width);
        vsfDisease_->setColAlignment(c, cols[c].align);
        vsfDisease_->setFixedAlignment(c, cols[c].fixedAlign);
    }
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    vsfDisease_->setFont(f);

    picBut_ = new QWidget(this);
    picBut_->setObjectName(QStringLiteral("picBut"));
    picBut_->setFixedSize(820, 120);
    auto* lab疾病 = new QLabel(QStringLiteral("疾病定位(&F)"), picBut_);
    lab疾病->setObjectName(QStringLiteral("lab疾病"));
    lab疾病->setGeometry(4, 6, 76, 22);
    txtFind_ = new QLineEdit(picBut_);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    txtFind_->setGeometry(82, 6, 160, 22);
    lab疾病->setBuddy(txtFind_);
    connect(txtFind_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    txtFind_->installEventFilter(this);
    Label1_ = new QLabel(QStringLiteral("提示： 做对码保存前请先上传修改记录"), picBut_);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setGeometry(252, 6, 560, 22);
    struct Button {
        const char* name;
        const char* caption;
    };
    const Button buttons[] = {{"cmdContrast", "读取编码和名称不一致的疾病(&T)"},
                              {"cmdAll", "读取所有疾病(&Q)"},
                              {"cmdNotCode", "读取未对码疾病(&N)"},
                              {"cmdAudto", "自动匹配对码(&A)"},
                              {"cmdSave", "保存对码数据(&S)"},
                              {"cmdUpServer", "全部上传(&U)"},
                              {"cmdEditUp", "修改上传(&E)"},
                              {"cmdClose", "关闭(&C)"}};
    int x = 4;
    for (const Button& b : buttons) {
        auto* p = new QPushButton(QString::fromUtf8(b.caption), picBut_);
        p->setObjectName(QString::fromUtf8(b.name));
        p->setAutoDefault(false);
        const int width = std::max(98, p->sizeHint().width() + 8);
        p->setGeometry(x, 34, width, 38);
        x += width + 4;
    }
    picBut_->setFixedSize(x + 4, 120);
    auto* cmdStop = new QPushButton(QStringLiteral("终止(&T)"), picBut_);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setGeometry(button("cmdClose")->geometry());
    cmdStop->setAutoDefault(false);
    cmdStop->hide();
    labUp_ = new QLabel(QStringLiteral("已上传： "), picBut_);
    labUp_->setObjectName(QStringLiteral("labUp"));
    labUp_->setGeometry(4, 76, 150, 18);
    LabDel_ = new QLabel(QStringLiteral("已删除： "), picBut_);
    LabDel_->setObjectName(QStringLiteral("LabDel"));
    LabDel_->setGeometry(4, 96, 150, 18);
    pbrBar_ = new QLabel(picBut_);
    pbrBar_->setObjectName(QStringLiteral("pbrBar"));
    pbrBar_->setGeometry(160, 900, 650, 16);  // outside the panel: only its width counts
    labBar_ = new QLabel(picBut_);
    labBar_->setObjectName(QStringLiteral("labBar"));
    labBar_->setStyleSheet(QStringLiteral("background: red;"));
    labBar_->setGeometry(160, 88, 0, 16);
    LabStatus_ = new QLabel(picBut_);
    LabStatus_->setObjectName(QStringLiteral("LabStatus"));
    LabStatus_->setAlignment(Qt::AlignCenter);
    LabStatus_->setGeometry(160, 88, 650, 16);
    LabStatus_->raise();

    for (const char* name : kWorkButtons) workButtons_.push_back(button(name));
    cmdClose_ = button("cmdClose");
    cmdStop_ = cmdStop;

    connect(button("cmdAll"), &QPushButton::clicked, this, [this] { readAll(); });
    connect(button("cmdContrast"), &QPushButton::clicked, this, [this] { readContrast(); });
    connect(button("cmdNotCode"), &QPushButton::clicked, this, [this] { readNotCode(); });
    connect(button("cmdAudto"), &QPushButton::clicked, this, [this] { autoMatch(); });
    connect(button("cmdSave"), &QPushButton::clicked, this, [this] { save(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { stop(); });
    connect(button("cmdClose"), &QPushButton::clicked, this, &QWidget::close);
    connect(button("cmdEditUp"), &QPushButton::clicked, this, [this] { uploadChanges(); });
    connect(button("cmdUpServer"), &QPushButton::clicked, this, [this] { uploadCatalogue(); });

    connect(vsfDisease_, &ui::FlexGrid::DblClick, this, [this] {
        const int r = vsfDisease_->MouseRow(), c = vsfDisease_->MouseCol();
        if (r < 1 || c < 1 || r >= vsfDisease_->Rows() || c >= vsfDisease_->Cols()) return;
        const QString text = vsfDisease_->TextMatrix(r, c);
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    });
    // Space, Enter or F2 edits 医保编码 with its text kept; another character
    // starts the edit with that character.
    connect(vsfDisease_, &ui::FlexGrid::KeyPress, this, [this](int& key) {
        if (vsfDisease_->Col() != matchcol::医保编码 || vsfDisease_->Row() < 1) return;
        if (key == '\'') {
            key = 0;
            return;
        }
        if (key != ' ' && key != 13 && key < 32) return;
        const QString text = (key == ' ' || key == 13) ? vsfDisease_->TextMatrix(vsfDisease_->Row(), matchcol::医保编码)
                                                        : QString(QChar(key));
        key = 0;
        beginEdit(text);
    });
    connect(vsfDisease_, &ui::FlexGrid::KeyDown, this, [this](int& code, int) {
        if (code != 113 || vsfDisease_->Col() != matchcol::医保编码) return;  // F2
        if (beginEdit(vsfDisease_->Row() >= 1 ? vsfDisease_->TextMatrix(vsfDisease_->Row(), matchcol::医保编码) : QString()))
            code = 0;
    });

    txtCell_ = new QLineEdit(this);
    txtCell_->setObjectName(QStringLiteral("txtCell"));
    ui::setTextRule(txtCell_, ui::noApostropheRule());
    txtCell_->setFrame(false);
    txtCell_->hide();
    // The editor belongs to its cell: every way out commits there as Enter
    // does (a scroll included).  The selector a commit opens asks the
    // operator, so the editor waits while another window is active.
    cell_ = new ui::CellEditor(this, txtCell_);
    cell_->commit = [this](bool) {
        endEdit(true);
        return true;
    };
    cell_->editable = [this](int row, int col) {
        return row >= 1 && row < vsfDisease_->Rows() && col == matchcol::医保编码;
    };
    cell_->setCommitOnDeactivation(false);
    txtCell_->installEventFilter(this);
    cmdCell_ = new QToolButton(this);
    cmdCell_->setObjectName(QStringLiteral("cmdCell"));
    cmdCell_->setText(QStringLiteral("..."));
    cmdCell_->setFocusPolicy(Qt::NoFocus);
    cmdCell_->hide();
    // A button pressed while the match editor is open (a click or its access
    // key) acts after the edit is committed.
    new ui::CommitBeforeClick(
        this, [this] { return cell_->isOpen(); }, [this] { return cell_->leave(); }, {cmdCell_});
    cell_->closed = [this] { cmdCell_->hide(); };
    // The cell's own button: the choice from the whole list replaces what
    // was typed, in the editor's cell.
    connect(cmdCell_, &QToolButton::clicked, this, [this] {
        const int row = cell_->row();
        cell_->close();
        chooseMatch(row);
    });

    // Header: a click sorts by the column (again: the other way round);
    // columns move and resize under the key column's guards.
    auto* header = vsfDisease_->horizontalHeader();
    header->setSectionsMovable(true);
    connect(header, &QHeaderView::sectionMoved, this, &frm保险病种对码::columnMoved);
    connect(header, &QHeaderView::sectionResized, this, [this] { headerDragged_ = true; });
    connect(vsfDisease_, &ui::FlexGrid::MouseDown, this, [this](int, int, int, int) { headerDragged_ = false; });
    connect(vsfDisease_, &ui::FlexGrid::Click, this, &frm保险病种对码::headerClicked);
    guardColumns();
}

QPushButton* frm保险病种对码::button(const char* name) const {
    return findChild<QPushButton*>(QString::fromUtf8(name));
}

QLabel* frm保险病种对码::label(const char* name) const { return findChild<QLabel*>(QString::fromUtf8(name)); }

void frm保险病种对码::setAllEnabled(bool on) {
    for (QPushButton* b : workButtons_) b->setEnabled(on);
    cmdClose_->setEnabled(on);
    cmdStop_->setEnabled(on);
    runningShown_ = false;
}

void frm保险病种对码::setWorking(bool working) {
    if (working) work_.emplace(this, std::initializer_list<QWidget*>{cmdStop_});
    showRunning(working);
    if (!working) work_.reset();
}

void frm保险病种对码::showRunning(bool working) {
    for (QPushButton* b : workButtons_) b->setEnabled(!working);
    cmdClose_->setVisible(!working);
    cmdStop_->setVisible(working);
    cmdStop_->setEnabled(true);
    runningShown_ = working;
}

void frm保险病种对码::read(const QString& sql) {
    // A read replaces the rows: the code being typed is committed first.
    if (!cell_->leave()) return;
    const ui::WorkInProgress work(this);
    setAllEnabled(false);
    mstrSQL_ = sql;
    RecordsetPtr rs;
    const bool ok = withErrCenter([&] {
        rs = gobjDatabase->OpenSQLRecord(mstrSQL_, kCaption);
    }, ErrHandling{false, false, {}});
    if (ok) {
        mrsData_ = rs;
        vsfDisease_->setRedraw(false);
        vsfDisease_->setRecordset(rs);
        const char* headers[] = {"", "医保更新ID", "操作", "疾病ID", "疾病编码", "疾病名称", "医保ID", "医保编码", "医保名称"};
        for (int c = 0; c < matchcol::count; ++c) vsfDisease_->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        fillUpdateIds();
        guardColumns();
        vsfDisease_->setRedraw(true);
        Label1_->setText(QStringLiteral("提示： 做对码保存前请先上传修改记录 共有%1条记录").arg(rs->recordCount()));
    }
    setAllEnabled(true);
}

// The stored match of each listed disease, so that a removal logs the
// insurance disease it removes.
void frm保险病种对码::fillUpdateIds() {
    RecordsetPtr rs;
    if (!withErrCenter([&] {
            OpenRecord(rs, kCaption,
                       QStringLiteral("select 疾病ID,病种ID from 疾病病种对应 where 险类=%1").arg(险类_));
        }))
        return;
    QHash<QString, QString> stored;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) stored.insert(rs->value(0).toText(), StoredText(rs->value(1)));
    for (int r = 1; r < vsfDisease_->Rows(); ++r)
        vsfDisease_->setTextMatrix(r, matchcol::医保更新ID, stored.value(vsfDisease_->TextMatrix(r, matchcol::疾病ID)));
}

void frm保险病种对码::readAll() {
    read(lines({"select '' 医保更新,'' 操作, o.id 疾病id, o.编码 疾病编码,o.名称 疾病名称,z.id 医保id,z.编码 医保编码,z.名称 医保名称",
                "  from 疾病编码目录 o,(select * from 保险病种 where 险类=697) z",
                "  where o.编码=z.编码(+) and o.名称=z.名称(+) and (o.撤档时间 is null or o.撤档时间>sysdate)"},
               险类_));
}

void frm保险病种对码::readContrast() {
    read(lines({"select  '' 医保更新,'' 操作,id 疾病id, 编码 疾病编码, 名称 疾病名称,null 医保id,null 医保编码,null 医保名称",
                "  from 疾病编码目录 o", " where not exists (select 1", "          from (select t.id",
                "                  from 疾病编码目录 t, 保险病种 z", "                 where t.编码 = z.编码",
                "                   and z.名称 = t.名称", "                   and z.险类 = 697) i",
                "         where i.id = o.id)"},
               险类_));
}

void frm保险病种对码::readNotCode() {
    read(lines({"select  '' 医保更新,'' 操作,o.id 疾病id, o.编码 疾病编码,o.名称 疾病名称,null 医保id,null 医保编码,null 医保名称",
                "from 疾病编码目录 o",
                "where not exists(select 1 from 疾病病种对应 z where z.疾病id=o.id and z.险类=697)"},
               险类_));
}

bool frm保险病种对码::stopAsked(const QString& question, const std::function<void()>& beforeQuestion) {
    // The percentage reaches the label only when it can be seen: when events
    // run, at the row hook and before the question.
    pump_([this] { showProgress(); });
    if (rowHook_) {
        showProgress();
        rowHook_(mlngRow_);
    }
    if (!mblnStop_) return false;
    showProgress();
    if (beforeQuestion) beforeQuestion();
    if (ui::MsgBox(question, ui::vbOKCancel | ui::vbInformation | ui::vbDefaultButton2, gstrSysName, this) == ui::vbOK)
        return true;
    mblnStop_ = false;
    return false;
}

void frm保险病种对码::progress(int row, int rows) {
    progressRow_ = row;
    progressRows_ = rows;
    const int bar = int(qint64(pbrBar_->width()) * row / rows);
    if (bar != labBar_->width()) labBar_->resize(bar, labBar_->height());
    // Events run at the row's stop check, just before this.
}

void frm保险病种对码::showProgress() {
    // The cells the loop has written are announced with it.
    vsfDisease_->announceCells();
    if (progressRows_ <= 0) return;
    // Over ten thousand rows the percentage stays the same for several rows:
    // its text is built again only when it changes.
    const qint64 hundredths = (qint64(progressRow_) * 10000 * 2 + progressRows_) / (2 * qint64(progressRows_));
    if (hundredths != shownHundredths_ || LabStatus_->text() != shownPercent_) {
        shownPercent_ = matchPercent(progressRow_, progressRows_);
        shownHundredths_ = hundredths;
        LabStatus_->setText(shownPercent_);
    }
}

void frm保险病种对码::endProgress() {
    showProgress();
    progressRows_ = 0;
}

void frm保险病种对码::autoMatch() {
    mblnStop_ = false;
    setWorking(true);
    const int rows = vsfDisease_->Rows() - 1;
    // The step and its values are made once; each row fills in its code and name.
    std::vector<Variant> values{Variant(), Variant(), Variant(险类_)};
    RecordsetPtr rs;
    const std::function<void()> lookUp = [&] { rs = gobjDatabase->OpenSQLRecord(mstrSQL_, kCaption, values); };
    // The rows' cell writes reach the grid's view together, where the
    // progress is shown (before events run, a box, the end).
    const ui::FlexGrid::CellBatch batch(*vsfDisease_);
    for (mlngRow_ = 1; mlngRow_ <= rows; ++mlngRow_) {
        if (stopAsked(QStringLiteral("确认取消诊疗项目下载吗！"))) break;
        progress(mlngRow_, rows);
        const int r = mlngRow_;
        vsfDisease_->prefetchRow(r + 1);
        {
            // The cells are compared where they stand; the look-up's values
            // take the only copies, which the row's writes use.
            const QString& code = vsfDisease_->TextMatrix(r, matchcol::疾病编码);
            const QString& name = vsfDisease_->TextMatrix(r, matchcol::疾病名称);
            if (vsfDisease_->TextMatrix(r, matchcol::医保编码) == code &&
                vsfDisease_->TextMatrix(r, matchcol::医保名称) == name)
                continue;
            values[0] = Variant(code);
            values[1] = Variant(name);
        }
        const QString& code = values[0].asText();
        const QString& name = values[1].asText();
        mstrSQL_ = QStringLiteral("Select Id from 保险病种 where 编码 = [1] and 名称 = [2] and 险类 = [3]");
        // The last row's recordset goes before the next is read: the row's
        // look-up reuses its memory.
        mrsData_.reset();
        if (!runStep(lookUp)) break;
        // Handed on, not copied: the last row's recordset goes here.
        mrsData_ = std::move(rs);
        if (mrsData_->recordCount() == 0) continue;
        mrsData_->moveFirst();
        vsfDisease_->setTextMatrix(r, matchcol::医保ID, mrsData_->value(0).toText());
        vsfDisease_->setTextMatrix(r, matchcol::医保编码, code);
        vsfDisease_->setTextMatrix(r, matchcol::医保名称, name);
        vsfDisease_->setTextMatrix(r, matchcol::操作, QStringLiteral("INSERT"));
    }
    endProgress();
    setWorking(false);
}

namespace {

const QString kInsuredStillThere = QStringLiteral("Select ID From 保险病种 Where ID=[1]");

bool insuredStillThere(const QString& id) {
    return StillExists(kInsuredStillThere, kCaption, {Variant(std::int64_t(SqlNumber(id).toLongLong()))});
}

}  // namespace

std::vector<int> frm保险病种对码::decidingRows() const {
    // A hospital disease marked in several rows (读取所有疾病 lists it once
    // per candidate) ends with the last match chosen for it, whichever row
    // was emptied: only that row is written and logged.  Without a chosen
    // match its first marked row removes the match.
    QHash<QString, int> chosen, first;
    const int rows = vsfDisease_->Rows() - 1;
    for (int r = 1; r <= rows; ++r) {
        if (vsfDisease_->TextMatrix(r, matchcol::操作).isEmpty()) continue;
        const QString disease = vsfDisease_->TextMatrix(r, matchcol::疾病ID);
        if (!first.contains(disease)) first.insert(disease, r);
        if (!vsfDisease_->TextMatrix(r, matchcol::医保ID).isEmpty()) chosen.insert(disease, r);
    }
    std::vector<int> deciding(std::size_t(rows) + 1, 0);
    for (int r = 1; r <= rows; ++r) {
        const QString disease = vsfDisease_->TextMatrix(r, matchcol::疾病ID);
        deciding[std::size_t(r)] = chosen.value(disease, first.value(disease));
    }
    return deciding;
}

std::optional<std::vector<int>> frm保险病种对码::rowsOfDeletedInsured() {
    return withErrCenterValue(
        [&] {
            std::vector<int> gone;
            UnitOfWork check(gcnOracle);
            QHash<QString, bool> there;  // each insurance disease asked once
            for (int r = 1; r < vsfDisease_->Rows(); ++r) {
                if (vsfDisease_->TextMatrix(r, matchcol::操作).isEmpty()) continue;
                const QString insured = vsfDisease_->TextMatrix(r, matchcol::医保ID);
                if (insured.isEmpty()) continue;
                auto known = there.constFind(insured);
                if (known == there.cend()) known = there.insert(insured, insuredStillThere(insured));
                if (!*known) gone.push_back(r);
            }
            return gone;
        },
        ErrHandling{false, false, {}});
}

void frm保险病种对码::refuseRows(const std::vector<int>& rows, const QStringList& said) {
    // The refused rows show the hospital disease as stored now, unmarked;
    // every other row keeps its mark.  Every row of a refused disease reads
    // its stored match again, so that a later save compares with it.
    struct Stored {
        QString id, code, name;
    };
    QHash<QString, Stored> stored;
    withErrCenter([&] {
        RecordsetPtr rs;
        OpenRecord(rs, kCaption,
                   QStringLiteral("select m.疾病ID,m.病种ID,z.编码,z.名称 from 疾病病种对应 m,保险病种 z"
                                  " where m.险类=%1 and z.ID(+)=m.病种ID")
                       .arg(险类_));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            stored.insert(rs->value(0).toText(),
                          Stored{StoredText(rs->value(1)), StoredText(rs->value(2)), StoredText(rs->value(3))});
    }, ErrHandling{false, false, {}});
    QSet<QString> diseases;
    for (int r : rows) {
        const Stored s = stored.value(vsfDisease_->TextMatrix(r, matchcol::疾病ID));
        vsfDisease_->setTextMatrix(r, matchcol::操作, QString());
        vsfDisease_->setTextMatrix(r, matchcol::医保ID, s.id);
        vsfDisease_->setTextMatrix(r, matchcol::医保编码, s.code);
        vsfDisease_->setTextMatrix(r, matchcol::医保名称, s.name);
        diseases.insert(vsfDisease_->TextMatrix(r, matchcol::疾病ID));
    }
    for (int r = 1; r < vsfDisease_->Rows(); ++r) {
        const QString disease = vsfDisease_->TextMatrix(r, matchcol::疾病ID);
        if (diseases.contains(disease)) vsfDisease_->setTextMatrix(r, matchcol::医保更新ID, stored.value(disease).id);
    }
    ui::MsgBox(said.join(QStringLiteral("\r\n")), ui::vbExclamation, gstrSysName, this);
}

namespace {

// A change-log entry as the save's lock compares it: "操作|疾病ID|医保ID".
QString logKey(const QString& op, const QString& disease, const QString& insured) {
    return op + u'|' + SqlNumber(disease) + u'|' + SqlNumber(insured);
}

const QString kStoredMatch =
    QStringLiteral("Select 病种ID From 疾病病种对应 Where 险类=[1] And 疾病ID=[2] for update");

}  // namespace

void frm保险病种对码::save() {
    // The checks before the rows are written hold the window too.
    const ui::WorkInProgress checking(this);
    // The lock: the entries of the class that the change upload would send.
    // The save starts only when there are none, and every row's unit finds
    // none but those this save wrote: of two desks saving together the
    // second to write after the other's logged row is refused, whatever
    // its own earlier rows wrote (a removal without a stored match logs
    // nothing).  An entry the change upload sent meanwhile is gone.
    const auto pendingEntries = [&] {
        QStringList out;
        for (const char* op : {"INSERT", "DELETE"}) {
            RecordsetPtr rs;
            OpenRecord(rs, kCaption, changeLogQuery(QString::fromUtf8(op), 险类_));
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                out << logKey(QString::fromUtf8(op), rs->value(QStringLiteral("疾病ID")).toText(),
                              rs->value(QStringLiteral("医保ID")).toText());
        }
        return out;
    };
    const auto locked = [this] {
        ui::MsgBox(QStringLiteral("上一次修改的对码数据未上传，请先修改上传后再保存！"), ui::vbCritical, gstrSysName, this);
    };
    const auto busy = [this] {
        ui::MsgBox(QStringLiteral("保险病种对码正由其他操作员保存或修改上传，请稍后再试。"), ui::vbExclamation, gstrSysName,
                   this);
    };
    QHash<QString, int> written;  // the log entries this save wrote, by logKey
    // How many entries the log held when it last held only this save's: a
    // row whose count finds the same needs no look at the entries (a save of
    // thousands of rows reads one number a row; while the class is claimed
    // no other desk's save or upload changes them).
    long seen = -1;
    const auto logCount = [&] {
        RecordsetPtr rs;
        OpenRecord(rs, kCaption,
                   QStringLiteral("Select Count(*) From 医保对照日志 Where 险类=%1 And 操作 In ('INSERT','DELETE')").arg(险类_));
        return rs->eof() ? 0L : long(rs->value(0).toLong());
    };
    // Whether the log holds an entry this save did not write.
    const auto othersLogged = [&] {
        const long count = logCount();
        if (count == seen) return false;
        QHash<QString, int> ours = written;
        for (const QString& entry : pendingEntries()) {
            if (ours.value(entry) > 0) --ours[entry];
            else return true;
        }
        seen = count;
        return false;
    };
    // The class is claimed while the save writes, as a change upload claims
    // it while a batch's call stands: another desk's save or 修改上传 of the
    // class refuses meanwhile.  Taken in a short unit with the log's check,
    // released before every question and box and taken again after.
    callclaims::Claim marker;
    const auto mark = [&] {
        return callclaims::claim(marker, classClaim(), [&] { return !othersLogged(); });
    };
    // Another desk may have deleted an insurance disease a row chose: before
    // the first row is written, nothing is written when one is gone.
    const std::optional<std::vector<int>> gone = rowsOfDeletedInsured();
    if (!gone) return;
    if (!gone->empty()) {
        refuseRows(*gone, deletedInsuredTexts(*gone));
        return;
    }
    switch (mark()) {
    case callclaims::Outcome::Claimed: break;
    case callclaims::Outcome::Changed: locked(); return;
    case callclaims::Outcome::Busy: busy(); return;
    case callclaims::Outcome::GaveUp: return;
    }
    const std::vector<int> deciding = decidingRows();
    // The other rows of a hospital disease written by one of its rows.
    QHash<int, std::vector<int>> alsoOf;
    for (int k = 1; k < int(deciding.size()); ++k)
        if (deciding[std::size_t(k)] != 0 && deciding[std::size_t(k)] != k) alsoOf[deciding[std::size_t(k)]].push_back(k);
    mblnStop_ = false;
    setWorking(true);
    vsfDisease_->viewport()->update();
    const int rows = vsfDisease_->Rows() - 1;
    const QString klass = QString::number(险类_);
    std::vector<int> changed;     // rows whose stored match another desk changed since the read
    const auto refuseChanged = [&] {
        if (changed.empty()) return;
        std::vector<int> refused;
        QStringList said;
        for (int r : changed) {
            const QString text = ChangedByOtherDesk(QStringLiteral("疾病[") +
                                                    vsfDisease_->TextMatrix(r, matchcol::疾病编码) +
                                                    QStringLiteral("]的医保对码"));
            if (!said.contains(text)) said << text;
            refused.push_back(r);
            for (int k : alsoOf.value(r))
                if (!vsfDisease_->TextMatrix(k, matchcol::操作).isEmpty()) refused.push_back(k);
        }
        refuseRows(refused, said);
    };
    for (mlngRow_ = 1; mlngRow_ <= rows; ++mlngRow_) {
        if (stopAsked(QStringLiteral("确认取消保存数据吗！"), [&] { marker.release(); })) break;
        progress(mlngRow_, rows);
        const int r = mlngRow_;
        const QString op = vsfDisease_->TextMatrix(r, matchcol::操作);
        if (op.isEmpty() || deciding[std::size_t(r)] != r) continue;
        bool insuredGone = false, lockTaken = false, matchChanged = false, claimedElsewhere = false, gaveUp = false;
        QString loggedKey;
        const bool ok = runStep([&] {
            insuredGone = lockTaken = matchChanged = claimedElsewhere = gaveUp = false;
            loggedKey.clear();
            // Released at a question: taken again before the row is written.
            if (!marker.held()) {
                const callclaims::Outcome o = mark();
                lockTaken = o == callclaims::Outcome::Changed;
                claimedElsewhere = o == callclaims::Outcome::Busy;
                gaveUp = o == callclaims::Outcome::GaveUp;
                if (o != callclaims::Outcome::Claimed) return;
            }
            const QString disease = SqlNumber(vsfDisease_->TextMatrix(r, matchcol::疾病ID));
            const QString insured = vsfDisease_->TextMatrix(r, matchcol::医保ID);
            // The match and its log entry stand or fall together, with the
            // checks of what they write over.
            UnitOfWork work(gcnOracle);
            if (othersLogged()) {
                lockTaken = true;  // another desk's save logged meanwhile
                return;
            }
            if (!insured.isEmpty() && !insuredStillThere(insured)) {
                insuredGone = true;
                return;
            }
            // The hospital disease's match as the grid read it (or as this
            // save wrote it): another desk's since is not written over.
            QString stored;
            {
                const RecordsetPtr rs = OpenRecordByParaList(
                    kStoredMatch, kCaption, {Variant(std::int64_t(险类_)), Variant(std::int64_t(disease.toLongLong()))});
                if (!rs->eof()) stored = StoredText(rs->value(0));
            }
            if (stored != vsfDisease_->TextMatrix(r, matchcol::医保更新ID)) {
                matchChanged = true;
                return;
            }
            gstrSQL = QStringLiteral("Kv_疾病病种对应_沅岚合医 (") + klass + u',' + disease + u',' +
                      (insured.isEmpty() ? QStringLiteral("-1") : SqlNumber(insured)) + u')';
            gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
            // A removal logs the insurance disease stored until now.
            QString logged;
            if (op == QStringLiteral("INSERT")) logged = insured;
            else if (op == QStringLiteral("DELETE")) logged = stored;
            if (!logged.isEmpty()) {
                gstrSQL = QStringLiteral("Kv_医保对照日志_Update (") + klass + QStringLiteral(",'") + SqlText(op) +
                          QStringLiteral("','病种对码','") + disease + QStringLiteral("','") + SqlNumber(logged) +
                          QStringLiteral("')");
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
                loggedKey = logKey(op, disease, logged);
            }
            work.commit();
            vsfDisease_->setTextMatrix(r, matchcol::医保更新ID, insured);
            for (int k : alsoOf.value(r)) vsfDisease_->setTextMatrix(k, matchcol::医保更新ID, insured);
        }, [&] { marker.release(); });  // let go before the error centre asks
        if (!ok || gaveUp) break;
        if (claimedElsewhere) {
            endProgress();
            setWorking(false);
            busy();
            refuseChanged();
            return;
        }
        if (!loggedKey.isEmpty()) {
            ++written[loggedKey];
            if (seen >= 0) ++seen;
        }
        if (matchChanged) {
            changed.push_back(r);  // told once the other rows are saved
            continue;
        }
        if (lockTaken) {
            marker.release();
            endProgress();
            setWorking(false);
            locked();
            refuseChanged();
            return;
        }
        if (insuredGone) {
            // Rows before it stay written: the save commits row by row.
            marker.release();
            endProgress();
            setWorking(false);
            refuseRows({r}, deletedInsuredTexts({r}));
            refuseChanged();
            return;
        }
    }
    marker.release();
    endProgress();
    setWorking(false);
    refuseChanged();
}

QStringList frm保险病种对码::deletedInsuredTexts(const std::vector<int>& rows) const {
    QStringList said;
    for (int r : rows) {
        const QString text = DeletedByOtherDesk(QStringLiteral("医保病种[") +
                                                vsfDisease_->TextMatrix(r, matchcol::医保编码) + u']');
        if (!said.contains(text)) said << text;
    }
    return said;
}

bool frm保险病种对码::runStep(const std::function<void()>& step, const std::function<void()>& beforeAsk) {
    ErrHandling how{false, false, {}};
    how.beforeAsk = beforeAsk;
    return withErrCenter(
        [&] {
            // A repeated step runs as the first did: after the error centre's
            // box over the idle look, the running look comes back.
            if (!runningShown_) showRunning(true);
            try {
                step();
            } catch (const kv::Error&) {
                // The error centre's box comes over an idle window that
                // shows the row reached.
                showProgress();
                showRunning(false);
                throw;
            }
        },
        how);
}

void frm保险病种对码::findNext() {
    const QString text = txtFind_->text().toUpper();
    const int rows = vsfDisease_->Rows();
    auto matches = [&](int r) {
        const QString code = vsfDisease_->TextMatrix(r, matchcol::疾病编码).toUpper();
        const QString name = vsfDisease_->TextMatrix(r, matchcol::疾病名称).toUpper();
        // Every text holds the empty text; an empty one holds nothing.
        return (!code.isEmpty() && code.contains(text)) || (!name.isEmpty() && name.contains(text));
    };
    int found = 0;
    const int current = vsfDisease_->Row();
    for (int r = current + 1; r < rows && !found; ++r)
        if (matches(r)) found = r;
    for (int r = 1; r <= current && r < rows && !found; ++r)
        if (matches(r)) found = r;
    if (rows > 1 && found > 0) {
        // The found row is shown in a column the operator sees: a read
        // leaves the current cell in the hidden key column.
        const int shown = vsfDisease_->Col() - vsfDisease_->FixedCols();
        if (shown < 0 || vsfDisease_->isColumnHidden(shown)) vsfDisease_->setCol(matchcol::疾病编码);
        vsfDisease_->setRow(found);
    }
    vsfDisease_->setLeftCol(1);
}

void frm保险病种对码::applyChoice(int row, const RecordsetPtr& chosen) {
    // Cancelled, or nothing to choose from: the match goes.
    if (IsRecEmpty(chosen)) {
        for (int c : {matchcol::医保ID, matchcol::医保编码, matchcol::医保名称}) vsfDisease_->setTextMatrix(row, c, QString());
        return;
    }
    vsfDisease_->setTextMatrix(row, matchcol::医保ID, chosen->value(QStringLiteral("ID")).toText());
    vsfDisease_->setTextMatrix(row, matchcol::医保编码, StoredText(chosen->value(QStringLiteral("医保编码"))));
    vsfDisease_->setTextMatrix(row, matchcol::医保名称, StoredText(chosen->value(QStringLiteral("医保名称"))));
}

RecordsetPtr frm保险病种对码::selectInsured(const QString& search) {
    // The pop-up list opens under the grid's current cell.
    float left = 0, bottom = 0;
    GetCellPos(left, bottom, vsfDisease_);
    float height = float(vsfDisease_->CellHeight());
    float top = bottom - height;
    Variant value(search);
    return gobjComLib->kvDatabase->ShowSQLSelect(nullptr, mstrSQL_, 0, QStringLiteral("医保病种选择"), false, QString(),
                                                 QString(), false, false, true, left, top, height, false, false, false,
                                                 value);
}

void frm保险病种对码::markRow(int row) {
    vsfDisease_->setTextMatrix(row, matchcol::操作,
                               vsfDisease_->TextMatrix(row, matchcol::医保编码).trimmed().isEmpty()
                                   ? QStringLiteral("DELETE")
                                   : QStringLiteral("INSERT"));
}

void frm保险病种对码::editMatch(int row, const QString& typed) {
    if (row < 1 || row >= vsfDisease_->Rows()) return;
    // The look-up and the choice it offers hold the window.
    const ui::WorkInProgress work(this);
    const QString text = typed.toUpper();
    vsfDisease_->setTextMatrix(row, matchcol::医保编码, text);
    if (text.isEmpty()) {
        applyChoice(row, nullptr);
        vsfDisease_->setTextMatrix(row, matchcol::操作, QStringLiteral("DELETE"));
        return;
    }
    mstrSQL_ = QStringLiteral(" select ID ,编码 as 医保编码,名称 as 医保名称 ") + QStringLiteral(" From 保险病种") +
               QStringLiteral(" where (编码 like '%' || [1] || '%' or 名称  like '%' || [1] || '%' or kvSpellCode(名称)  like '%' || [1] || '%')") +
               QStringLiteral(" and 险类=") + QString::number(险类_);
    ui::WorkInProgress::letEventsRun();
    RecordsetPtr chosen;
    if (!withErrCenter([&] {
            chosen = selectInsured(text);
        }, ErrHandling{false, false, {}}))
        return;
    mrsData_ = chosen;
    applyChoice(row, chosen);
    markRow(row);
}

void frm保险病种对码::chooseMatch(int row) {
    if (row < 1 || row >= vsfDisease_->Rows()) return;
    const ui::WorkInProgress work(this);
    mstrSQL_ = QStringLiteral(" select ID ,编码 as 医保编码,名称 as 医保名称 ") + QStringLiteral(" From 保险病种") +
               QStringLiteral(" where 险类=") + QString::number(险类_);
    RecordsetPtr chosen;
    if (!withErrCenter([&] { chosen = selectInsured(QString()); }, ErrHandling{false, false, {}}))
        return;
    mrsData_ = chosen;
    applyChoice(row, chosen);
    markRow(row);
}

void frm保险病种对码::sortBy(int col, int order) {
    const QString current = vsfDisease_->Row() >= 1 ? vsfDisease_->TextMatrix(vsfDisease_->Row(), matchcol::疾病ID) : QString();
    if (vsfDisease_->Rows() <= vsfDisease_->FixedRows() + 1) return;
    // Every data row, keyed on the one column.
    vsfDisease_->setRow(vsfDisease_->FixedRows());
    vsfDisease_->setCol(col);
    vsfDisease_->setRowSel(vsfDisease_->Rows() - 1);
    vsfDisease_->setColSel(col);
    vsfDisease_->setSort(order);
    for (int r = 1; r < vsfDisease_->Rows(); ++r) {
        if (vsfDisease_->TextMatrix(r, matchcol::疾病ID).compare(current, Qt::CaseInsensitive) == 0) {
            vsfDisease_->setRow(r);
            break;
        }
    }
}

bool frm保险病种对码::beginEdit(const QString& text) {
    const int row = vsfDisease_->Row();
    if (row < 1 || row >= vsfDisease_->Rows() || vsfDisease_->Col() != matchcol::医保编码) return false;
    if (cell_->isOpen() && !cell_->leave()) return false;
    const double tx = vsfDisease_->twipsPerPixelX(), ty = vsfDisease_->twipsPerPixelY();
    const QRect g = vsfDisease_->geometry();
    const int height = std::max(int(vsfDisease_->CellHeight() / ty), 4);
    const int width = std::max(int(vsfDisease_->CellWidth() / tx), 2 * height);
    const int left = g.x() + int(vsfDisease_->CellLeft() / tx);
    const int top = g.y() + int(vsfDisease_->CellTop() / ty);
    txtCell_->setGeometry(left, top, width - height, height);
    cmdCell_->setGeometry(left + width - height, top, height, height);
    cmdCell_->show();
    // The cell's text as it stands (a stored code may hold an apostrophe);
    // only a typed apostrophe is dropped.
    cell_->open(vsfDisease_, row, matchcol::医保编码, text, false);
    cmdCell_->raise();
    return true;
}

// The editor's commit, as Enter commits (the selector runs once the editor
// is gone), or its abandon (Esc).
void frm保险病种对码::endEdit(bool commit) {
    if (!cell_->isOpen()) return;
    const int row = cell_->row();
    const QString text = txtCell_->text();
    cell_->close();
    if (commit) editMatch(row, text);
}

bool frm保险病种对码::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txtFind_ && e->type() == QEvent::KeyPress) {
        // Every character key brings the grid back to its first columns
        // (Enter finds first); the key goes on to the box.
        const int ascii = ui::keyAscii(static_cast<QKeyEvent*>(e));
        if (ascii != 0 && ascii != 13) vsfDisease_->setLeftCol(1);
    }
    if (watched == txtCell_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                cell_->commitPending(true);
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                endEdit(false);
                return true;
            }
            if (k->text() == QStringLiteral("'")) return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The key column 疾病ID keeps its width; the header forgets section modes
// when the grid is filled anew.
void frm保险病种对码::guardColumns() {
    auto* header = vsfDisease_->horizontalHeader();
    const int section = matchcol::疾病ID - vsfDisease_->FixedCols();
    if (section >= 0 && section < header->count()) header->setSectionResizeMode(section, QHeaderView::Fixed);
}

// A drag that ends at or left of 疾病ID, or moves 疾病ID itself, is undone.
void frm保险病种对码::columnMoved(int section, int from, int to) {
    headerDragged_ = true;
    if (reverting_) return;
    cell_->close();  // committed at the header's press
    auto* header = vsfDisease_->horizontalHeader();
    const int fixed = vsfDisease_->FixedCols();
    const int idSection = matchcol::疾病ID - fixed;
    // 疾病ID's place before the move.
    int idBefore = header->visualIndex(idSection);
    if (section != idSection) {
        if (from < to && idBefore >= from && idBefore < to) ++idBefore;
        else if (from > to && idBefore > to && idBefore <= from) --idBefore;
    } else {
        idBefore = from;
    }
    const int allowed = allowedColumnPosition(from + fixed, to + fixed, idBefore + fixed);
    if (allowed == to + fixed) return;
    reverting_ = true;
    header->moveSection(to, from);
    reverting_ = false;
}

void frm保险病种对码::headerClicked() {
    if (vsfDisease_->MouseRow() != 0 || vsfDisease_->FixedRows() < 1 || headerDragged_) return;
    const int col = vsfDisease_->MouseCol();
    if (col < vsfDisease_->FixedCols() || col >= vsfDisease_->Cols() || vsfDisease_->Rows() <= vsfDisease_->FixedRows())
        return;
    sortOrder_ = (col == sortCol_ && sortOrder_ == ui::flexSortGenericAscending) ? ui::flexSortGenericDescending
                                                                                  : ui::flexSortGenericAscending;
    sortCol_ = col;
    cell_->close();  // committed at the header's press
    sortBy(col, sortOrder_);
}

void frm保险病种对码::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int left = 4;
    vsfDisease_->setGeometry(left, left, std::max(0, width() - 2 * left),
                             std::max(0, height() - picBut_->height() - 40));
    picBut_->move(std::max(0, vsfDisease_->width() - picBut_->width()), vsfDisease_->height() + 27);
}

}  // namespace kv::diseases
