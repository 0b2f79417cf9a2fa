/*
 * Runs a test client for the scheme's web service. Tree.xml in TestTreeFolder() fills the business
 * tree and Tree.txt supplies one request template per code; highlighting a coded node sets code_
 * and shows its template in the request box. Enter in the inpatient-number box replaces that text
 * with a request built from the host database for codes 401, 402, 405 and 403 or 406 to 408. 调用
 * sends whatever the request box holds, with the hospital and region codes, through gobjSoapClient
 * and shows a reply that parses as XML. Two label splitters and the resize handler share the lower
 * row among the tree, request and reply boxes.
 */
#include "frm工具.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <algorithm>

#include "interface/MdlTAVRTB.h"
#include "platform/core/error.h"
#include "platform/settings/registry.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "platform/ui/selectionkeeper.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "shared/params.h"
#include "frmDS.h"
#include "testclienttrace.h"
#include "shared/webservice.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

// Written by buildRequest only for 405 and the stay codes; building an admission or settlement
// request leaves it as it was.
thread_local QString gstrXML;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kMarker = QStringLiteral("<!--servercode:");
const QString kCaption = QStringLiteral("锦川工具");
// Item data role holding each node's key: "Y" for the top node, "K" plus the code, or "KA" plus a
// sibling position for a node without a code.
constexpr int kKeyRole = Qt::UserRole;

QString text(const Variant& v) { return v.isNothing() ? QString() : v.toText(); }
QString isoDate(const Variant& v) { return v.isNothing() ? QString() : v.toDate().toString(QStringLiteral("yyyy-MM-dd")); }

// Reads the file's text: UTF-8 when it is valid UTF-8, else GB18030.
QString readText(const QString& path, bool* ok) {
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok) return QString();
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    // hasError covers the whole buffer, so one invalid UTF-8 sequence sends every byte through
    // GB18030; the two decodings are never mixed.
    if (!utf8.hasError()) return s;
    QStringDecoder gb("GB18030");
    return gb.decode(bytes);
}

// " <params>", one element a line indented by four blanks (the admission's
// foregift by three), "</params>"; values escaped.
QString paramsDocument(const std::vector<std::pair<const char*, QString>>& rows, bool admission) {
    // Example: rows {{"name", "a<b"}} give the declaration, " <params>", "    <name>a&lt;b</name>"
    // and "</params>", joined by CR LF with none after the last line.
    QStringList lines{kDeclaration, QStringLiteral(" <params>")};
    for (const auto& [name, value] : rows) {
        const QString n = QString::fromUtf8(name);
        const QString indent = admission && n == u"foregift" ? QStringLiteral("   ") : QStringLiteral("    ");
        lines << indent + u'<' + n + u'>' + value.toHtmlEscaped() + QStringLiteral("</") + n + u'>';
    }
    lines << QStringLiteral("</params>");
    return lines.join(CRLF);
}

}  // namespace

QString TestTreeFolder() {
    const QString fallback = QFileInfo(registry::storePath()).absolutePath();
    return registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共全局"), QStringLiteral("医保测试目录"),
                                fallback);
}

QString StayRequest(const QString& hospId) {
    // Lines are joined by CR LF with none after </params>; hospId is escaped like every value.
    return kDeclaration + CRLF + QStringLiteral("   <params>") + CRLF + QStringLiteral("   <hospId>") +
           hospId.toHtmlEscaped() + QStringLiteral("</hospId>") + CRLF + QStringLiteral("   </params>");
}

QString ClearRequest(const QString& hospId) {
    // One bean with detailId all for the stay, in the same CR LF layout as the other requests.
    return QStringList{kDeclaration,
                       QStringLiteral("<params>"),
                       QStringLiteral("<list>"),
                       QStringLiteral("       <bean>"),
                       QStringLiteral("           <hospId>") + hospId.toHtmlEscaped() + QStringLiteral("</hospId>"),
                       QStringLiteral("           <detailId>all</detailId>"),
                       QStringLiteral("       </bean>"),
                       QStringLiteral("</list>"),
                       QStringLiteral("</params>")}
        .join(CRLF);
}

void frm工具::ShowMe(QWidget* owner) {
    frm工具 w(owner);
    ui::execModal(w);
}

frm工具::frm工具(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm工具"));
    setWindowTitle(kCaption);
    setSizeGripEnabled(true);
    resize(px(11805), px(5340));
    // One font shared by the three line edits and the two text boxes.
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(10.5);
    auto label = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* lb = new QLabel(QString::fromUtf8(caption), this);
        lb->setObjectName(QString::fromUtf8(name));
        lb->setGeometry(px(l), px(t), px(w), px(h));
    };
    auto edit = [this, &font](const char* name, int l, int t, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setFont(font);
        e->setGeometry(px(l), px(t), px(w), px(h));
        return e;
    };
    label("Label1", "住院号：", 240, 240, 975, 255);
    txt住院号_ = edit("txt住院号", 960, 120, 2055, 375);
    label("Label2", "医院编码：", 3120, 240, 975, 255);
    Text1_ = edit("Text1", 3960, 120, 2055, 375);
    label("Label3", "区域代码：", 6240, 240, 1095, 255);
    Text2_ = edit("Text2", 7200, 120, 1815, 375);
    Command1_ = new QPushButton(QStringLiteral("调用(&A)"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    // Not auto-default, so focus landing on it does not make it the button Enter presses.
    Command1_->setAutoDefault(false);
    Command1_->setGeometry(px(9240), px(120), px(1095), px(375));
    tv_ = new QTreeWidget(this);
    tv_->setObjectName(QStringLiteral("tv"));
    tv_->setHeaderHidden(true);
    tv_->setGeometry(px(120), px(600), px(3015), px(3975));
    auto box = [this, &font](const char* name, int l, int t, int w, int h) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setFont(font);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setGeometry(px(l), px(t), px(w), px(h));
        return e;
    };
    txtMain_ = box("txtMain", 3240, 600, 5535, 2175);
    txtBack_ = box("txtBack", 9360, 600, 1815, 3375);
    // The two splitters: labels dragged with the left button.
    auto splitter = [this](const char* name, int l, int t, int w, int h) {
        auto* lb = new QLabel(this);
        lb->setObjectName(QString::fromUtf8(name));
        lb->setGeometry(px(l), px(t), px(w), px(h));
        lb->setCursor(Qt::SizeHorCursor);
        // The window's eventFilter handles the press and drag of both splitters.
        lb->installEventFilter(this);
        return lb;
    };
    lb_ = splitter("lb", 3120, 1680, 80, 3495);
    lbsp_ = splitter("lbsp", 9000, 1200, 80, 4215);

    connect(Command1_, &QPushButton::clicked, this, [this] { send(); });
    // The node highlighted is the business shown, whether a click, a key or
    // type-ahead moved the highlight.
    const auto moved = [this] {
        if (const QModelIndex at = ui::highlightedIndex(tv_); at.isValid()) clickNode(at.data(kKeyRole).toString());
    };
    // Both signals lead to clickNode: a click on the node already highlighted changes no
    // selection, and itemClicked still refreshes the business shown.
    connect(tv_->selectionModel(), &QItemSelectionModel::selectionChanged, this, moved);
    connect(tv_, &QTreeWidget::itemClicked, this, moved);
    ui::keepSelection(tv_);
    // Enter in this box builds the request (see eventFilter).
    txt住院号_->installEventFilter(this);

    // Hospital and region codes start from the module globals and are sent as typed.
    Text1_->setText(gstr医院编码);
    Text2_->setText(gstr区域代码);
    // The tree is loaded before the templates; no business is shown until a node is highlighted.
    loadTree();
    loadTest();
}

void frm工具::loadTree() {
    const QString path = QDir(TestTreeFolder()).filePath(QStringLiteral("Tree.xml"));
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    // gobjXmlDoc is reset first, so a failed load leaves it empty rather than holding an earlier
    // document; on failure the tree stays without even its top node.
    gobjXmlDoc = QDomDocument();
    if (bytes.isEmpty() || !gobjXmlDoc.setContent(bytes)) {
        ui::MsgBox(QStringLiteral("无法加载xml"), ui::vbCritical, QStringLiteral("错误"), this);
        return;
    }
    auto* top = new QTreeWidgetItem(tv_, {QStringLiteral("业务分类")});
    top->setData(0, kKeyRole, QStringLiteral("Y"));
    top->setExpanded(true);
    // Any other root element leaves only the 业务分类 node.
    if (gobjXmlDoc.documentElement().tagName() != u"root") return;

    // The stream keeps the attributes in document order (the first is the
    // code, the second the text).
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    // parents.back() is the item new elements attach under, the root element standing for the top
    // node; positions.back() counts the children already added there, giving codeless nodes their
    // KA index.
    QSet<QString> keys{QStringLiteral("Y")};
    std::vector<QTreeWidgetItem*> parents{top};
    std::vector<int> positions{0};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isWhitespace()) continue;
        if (xml.isEndElement()) {
            // Each end element closes the innermost open item; the root's own end empties the
            // stacks and ends the filling.
            parents.pop_back();
            positions.pop_back();
            if (parents.empty()) break;
            continue;
        }
        if (!xml.isStartElement()) break;  // text or a comment ends the filling
        const QXmlStreamAttributes attrs = xml.attributes();
        // A node needs a code and a text attribute; one with fewer stops the filling, keeping the
        // nodes added so far.
        if (attrs.size() < 2) break;
        const QString code = attrs.at(0).value().toString();
        // Example: a third child with an empty code becomes KA2, one with code 401 becomes K401.
        const QString key = code.isEmpty() ? QStringLiteral("KA%1").arg(positions.back()) : u'K' + code;
        // A key seen before ends the filling; KA positions restart at 0 under each parent, so a
        // second codeless first child anywhere gives another KA0 and stops there.
        if (keys.contains(key)) break;
        keys.insert(key);
        auto* item = new QTreeWidgetItem(parents.back(), {attrs.at(1).value().toString()});
        item->setData(0, kKeyRole, key);
        ++positions.back();
        parents.push_back(item);
        positions.push_back(0);
    }
    tv_->expandAll();
}

void frm工具::loadTest() {
    bool ok = false;
    const QString s = readText(QDir(TestTreeFolder()).filePath(QStringLiteral("Tree.txt")), &ok);
    if (ok) templates_ = s;
}

QTreeWidgetItem* frm工具::node(const QString& key) const {
    // Depth-first over every item; the first with the key is returned.
    for (QTreeWidgetItemIterator it(tv_); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key) return *it;
    return nullptr;
}

void frm工具::clickNode(const QString& key) {
    QTreeWidgetItem* item = node(key);
    if (!item) return;
    // Makes the node current so the highlight follows a call from outside the tree.
    tv_->setCurrentItem(item);
    // A codeless node only becomes current: code_, the title and the request box keep the previous
    // business.
    if (key.contains(QStringLiteral("KA"))) return;
    // Every K is removed: K401 gives 401, and the top node's key Y passes through unchanged as
    // code Y.
    const QString code = QString(key).remove(u'K');
    showTemplate(code);
    code_ = code;
    // Example: code 401 gives the title 锦川工具--, the node's text, then [401].
    setWindowTitle(kCaption + QStringLiteral("--") + item->text(0) + u'[' + code + u']');
}

void frm工具::showTemplate(const QString& code) {
    txtMain_->clear();
    // The closing --> keeps code 40 from matching the marker of 401.
    const QString marker = kMarker + code + QStringLiteral("-->");
    const int at = templates_.indexOf(marker);
    if (at < 0) return;
    // The +1 skips the one character after the marker. Example:
    // "<!--servercode:401-->\nABC\n<!--servercode:402-->" has the 21-character marker at 0, so the
    // text starts at 22 and the next marker at 26 leaves "ABC\n".
    const int start = at + marker.size() + 1;
    // The next marker of any code ends the template; the last template runs to the end of the
    // file.
    const int next = templates_.indexOf(QStringLiteral("<!--servercode"), at + 1);
    const int end = next < 0 ? templates_.size() : next;
    txtMain_->setPlainText(start < end ? templates_.mid(start, end - start) : QString());
}

void frm工具::buildRequest() {
    // Blanks around the number are no part of it.
    const QString typed = txt住院号_->text().trimmed();
    // No early return shows a message; the request box keeps its text.
    if (typed.isEmpty()) return;
    static const QStringList stayCodes = {QStringLiteral("403"), QStringLiteral("406"), QStringLiteral("407"),
                                          QStringLiteral("408")};
    // 401 is admission, 402 settlement, 405 clearing; the stay codes share the stay request.
    const bool known = code_ == u"401" || code_ == u"402" || code_ == u"405" || stayCodes.contains(code_);
    if (!known) return;
    // Only an inpatient number of digits goes into the lookup.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (!digits.match(typed).hasMatch()) return;
    // The look-ups that make the request hold the window.
    const ui::WorkInProgress work(this);
    // typed holds only digits here, so it goes into the SQL as a bare number.
    const QString patient = GetSQLValue(QStringLiteral("select 病人id from 病人信息 where 住院号=") + typed);
    if (patient.isEmpty()) return;
    // The stay taken is the patient's highest 主页id.
    const QString stay = GetSQLValue(QStringLiteral("select max(主页id) from 病案主页  where 病人id=") + patient);
    if (stay.isEmpty()) return;
    const long patientId = patient.toLong();
    const long stayId = stay.toLong();
    // Patient 123 and stay 4 give 1234, the same text as 病人id||主页id in the queries.
    const QString hospId = QString::number(patientId) + QString::number(stayId);
    QString request;
    if (code_ == u"401") {
        request = admissionRequest(patientId, stayId);
        // An empty result (no row, or an error already reported) leaves the box unchanged.
        if (request.isEmpty()) return;
    } else if (code_ == u"402") {
        request = settlementRequest(patientId, stayId);
        if (request.isEmpty()) return;
    } else if (code_ == u"405") {
        request = ClearRequest(hospId);
        // Only the 405 and stay requests are kept in gstrXML.
        gstrXML = request;
    } else {
        request = StayRequest(hospId);
        gstrXML = request;
    }
    txtMain_->setPlainText(request);
}

QString frm工具::admissionRequest(long patient, long stay) {
    try {
        // The statement goes into gstrSQL, set just before OpenRecord, whose own arguments carry
        // no SQL; the account is matched on gintInsure.
        gstrSQL = QStringLiteral(
                      "select b.病人id||b.主页id as Id, a.住院号, d.卡号 as 农合证号, a.姓名, b.入院日期, "
                      "Decode(a.性别,'未知',0,'男',1,'女',2) as 性别, a.身份证号, a.出生日期, a.家庭地址, d.医保号, "
                      "d.单位编码 from 病人信息 a, 病案主页 b, 保险帐户 d where a.病人id=b.病人id and "
                      "a.病人id=d.病人id and a.病人id=%1 and b.主页id=%2 and d.险类=%3")
                      .arg(QString::number(patient), QString::number(stay), QString::number(gintInsure));
        RecordsetPtr rs;
        OpenRecord(rs, QString());
        // No matching patient, stay and account row gives an empty request.
        if (!rs || rs->eof()) return QString();
        // The patient's latest diagnosis: ordered before the first row is taken.
        const QString other = GetSQLValue(
            QStringLiteral("select 诊断描述 from (select t.诊断描述 from  病人诊断记录  t") + CRLF +
            QStringLiteral("where t.诊断类型 in(1,2,11,12)  and t.病人id=%1 order by t.记录日期 desc) where rownum<2")
                .arg(patient));
        const QString age = GetAge(patient);
        // Fields are read by alias; Nothing becomes empty text and dates yyyy-MM-dd.
        auto v = [&](const char* field) { return rs->value(QString::fromUtf8(field)); };
        // Output order is this list's order; values not read from the row are fixed texts.
        const std::vector<std::pair<const char*, QString>> rows = {
            {"hospId", text(v("Id"))},          {"hospCode", text(v("住院号"))},
            {"serial", QStringLiteral("1")},     {"mediNum", text(v("农合证号"))},
            {"name", text(v("姓名"))},           {"beginDate", isoDate(v("入院日期"))},
            {"hisDiseaseId", QStringLiteral("1234")}, {"hisDiseaseName", QStringLiteral("伤寒性肠穿孔")},
            {"otherDisease", other},            {"foregift", QStringLiteral("0")},
            {"nurseLevel", QStringLiteral("2")}, {"curState", QStringLiteral("3")},
            {"sex", text(v("性别"))},            {"idCard", text(v("身份证号"))},
            {"birthday", isoDate(v("出生日期"))}, {"age", age},
            {"bloodtype", QStringLiteral("A")},  {"nationality", QStringLiteral("汉族")},
            {"marriage", QStringLiteral("未知")}, {"address", text(v("家庭地址"))},
            {"phone", QStringLiteral("123456789")}, {"type", QStringLiteral("21")},
            {"specificItem", QStringLiteral("0")}, {"personId", text(v("医保号"))},
            {"familyId", text(v("单位编码"))}};
        // true: foregift is written with three blanks.
        return paramsDocument(rows, true);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return QString();
    }
}

QString frm工具::settlementRequest(long patient, long stay) {
    try {
        // Unlike the admission query, the insurance class is fixed in the SQL rather than taken
        // from gintInsure, and 农合基本信息 must hold a row for the patient.
        gstrSQL = QStringLiteral(
                      "select a.病人id||a.主页id as Id, d.住院号, c.卡号 as 农合证号, d.姓名, a.入院日期, a.出院日期, "
                      "Decode(d.性别,'未知',0,'男',1,'女',2) as 性别, d.身份证号, d.出生日期, d.家庭地址, c.医保号, "
                      "z.家庭编码 from 病案主页 a, 保险帐户 c, 病人信息 d, 农合基本信息 z where a.病人id=c.病人id and "
                      "a.病人id=d.病人id and a.病人id=z.病人id and a.病人id=%1 and a.主页id=%2 and a.险类=697")
                      .arg(QString::number(patient), QString::number(stay));
        RecordsetPtr rs;
        OpenRecord(rs, QStringLiteral("住院虚拟结算"));
        if (!rs || rs->eof()) return QString();
        rs->moveFirst();
        const QString age = GetAge(patient);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        auto v = [&](const char* field) { return rs->value(QString::fromUtf8(field)); };
        // Without a discharge date the stay's outDate is today, as endDate always is.
        const QString out = v("出院日期").isNothing() ? today : isoDate(v("出院日期"));
        // hisDiseaseId and hisDiseaseName come from gstr病种ID and gstr诊断 as they stand; invoiceNum
        // is the literal text [发票号].
        const std::vector<std::pair<const char*, QString>> rows = {
            {"hospId", text(v("Id"))},            {"hospCode", text(v("住院号"))},
            {"serial", QStringLiteral("1")},       {"mediNum", text(v("农合证号"))},
            {"name", text(v("姓名"))},             {"beginDate", isoDate(v("入院日期"))},
            {"endDate", today},                    {"outDate", out},
            {"hospStatus", QStringLiteral("2")},   {"hisDiseaseId", gstr病种ID},
            {"hisDiseaseName", gstr诊断},          {"otherDisease", QString()},
            {"type", QStringLiteral("21")},        {"specificItem", QStringLiteral("0")},
            {"foregift", QStringLiteral("0")},     {"nurseLevel", QStringLiteral("2")},
            {"curState", QStringLiteral("3")},     {"invoiceNum", QStringLiteral("[发票号]")},
            {"sex", text(v("性别"))},              {"idCard", text(v("身份证号"))},
            {"birthday", isoDate(v("出生日期"))},  {"age", age},
            {"bloodtype", QStringLiteral("A")},    {"nationality", QStringLiteral("汉族")},
            {"marriage", QStringLiteral("已婚")},  {"address", text(v("家庭地址"))},
            {"phone", QStringLiteral("123456789")}, {"outState", QStringLiteral("1")},
            {"patientStatus", QStringLiteral("0")}, {"personId", text(v("医保号"))},
            {"familyId", text(v("家庭编码"))}};
        // false: foregift gets the same four blanks as every other element.
        return paramsDocument(rows, false);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return QString();
    }
}

void frm工具::send() {
    // The call holds the window while the service answers; a second 调用
    // arriving meanwhile (the wait lets events run) is dropped.
    const ui::RunOnce once(sending_);
    if (!once) return;
    const ui::WorkInProgress work(this);
    // The old reply document and text are cleared before the call, so a failure leaves no earlier
    // reply on show.
    gobjXmlDoc = QDomDocument();
    txtBack_->clear();
    try {
        // Thrown into the handler below, which shows it as a message.
        if (!gobjSoapClient) throw Error(QStringLiteral("没有连接农合的Web服务。"));
        // The box's lines go out ending in CR LF, as they were put in.
        QString request = txtMain_->toPlainText();
        // Example: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc", so mixed line ends come
        // out uniform.
        request.remove(u'\r');
        request.replace(u'\n', CRLF);
        TestClientTrace trace;
        // A false begin ends the call without sending and without a message here.
        if (!trace.begin(code_, request, this)) return;
        Variant reply;
        try {
            // Arguments: version v1.00, the hospital code twice, the region code, the business
            // code and the request.
            reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.00"), Text1_->text(), Text1_->text(), Text2_->text(),
                                               code_, request);
        } catch (const Error& e) {
            // Where the scheme may have acted, the operator is told so.
            const QString words = trace.failed(e);
            // When the trace adds no words the original error is rethrown unchanged; otherwise the
            // words are appended and its number and source kept.
            if (words.isEmpty()) throw;
            throw Error(e.description() + words, e.number(), e.source());
        }
        const QString words = trace.answered(text(reply));
        // A reply that parses as XML is shown in the document's own formatting; any other reply
        // leaves the box empty.
        if (gobjXmlDoc.setContent(text(reply))) txtBack_->setPlainText(gobjXmlDoc.toString());
        // The trace's words come after the reply is on show.
        if (!words.isEmpty()) ui::MsgBox(words, ui::vbExclamation, gstrSysName, this);
    } catch (const ui::UnansweredDialog&) {
        throw;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbExclamation, gstrSysName, this);
    }
}

// A drag takes the splitter's left edge to L = its left plus the pointer's
// movement since the press; a position outside the bounds is ignored.
void frm工具::dragSplitter(QLabel* splitter, int pointerX) {
    // Example: a splitter at x 200 pressed 3 pixels into it and dragged to 13 gives L = 200 + 13 -
    // 3 = 210.
    const int L = splitter->x() + pointerX - pressX_;
    if (splitter == lb_) {
        // lb stays more than px(2000) from the window's left and from the request box's right edge
        // as it was at the press.
        if (!(px(2000) < L && L < pressRight_ - px(2000))) return;
        lb_->move(L, lb_->y());
        // The tree ends at the splitter and the request box starts just after it, ending at lbsp,
        // so the reply box does not move.
        tv_->resize(std::max(0, L - tv_->x()), tv_->height());
        const int left = L + lb_->width();
        txtMain_->setGeometry(left, txtMain_->y(), std::max(0, lbsp_->x() - left), txtMain_->height());
    } else {
        // lbsp stays more than px(2000) right of the request box's left edge and px(2200) from the
        // window's right edge.
        if (!(txtMain_->x() + px(2000) < L && L < width() - px(2200))) return;
        lbsp_->move(L, lbsp_->y());
        txtMain_->resize(std::max(0, L - txtMain_->x()), txtMain_->height());
        const int left = L + lbsp_->width();
        // The reply box fills to px(80) short of the window's right edge.
        txtBack_->setGeometry(left, txtBack_->y(), std::max(0, width() - left - px(80)), txtBack_->height());
    }
}

bool frm工具::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lb_ || watched == lbsp_) {
        auto* splitter = static_cast<QLabel*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                // A position within the splitter, since the filter receives the label's own
                // events.
                pressX_ = int(e->position().x());
                // Taken at the press so the bound does not move as the request box narrows during
                // the drag.
                if (splitter == lb_) pressRight_ = txtMain_->x() + txtMain_->width();
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Moves count only while the left button is held.
            if (e->buttons() & Qt::LeftButton) dragSplitter(splitter, int(e->position().x()));
        }
        // Splitter events are never consumed.
        return QDialog::eventFilter(watched, event);
    }
    if (watched == txt住院号_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            buildRequest();
            // Consumed, so Enter does nothing further in the box or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frm工具::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // resize() in the constructor runs before the splitters exist, and lbsp_ is the last of the
    // widgets used here to be made.
    if (!lbsp_) return;
    // The lower row follows the window: the boxes take the height below
    // the top row, the request box the width the tree and the reply leave.
    const int h = std::max(0, frameGeometry().height() - txt住院号_->y() - txt住院号_->height() - px(600));
    const int top = tv_->y();
    tv_->setGeometry(tv_->x(), top, tv_->width(), h);
    lb_->setGeometry(lb_->x(), top, lb_->width(), h);
    // The request box takes what is left after its left edge, the reply box's width and the two
    // splitters; the tree and the reply box keep their widths.
    const int mainWidth = std::max(0, width() - txtMain_->x() - txtBack_->width() - lb_->width() - lbsp_->width());
    txtMain_->setGeometry(txtMain_->x(), top, mainWidth, h);
    lbsp_->setGeometry(txtMain_->x() + mainWidth, top, lbsp_->width(), h);
    txtBack_->setGeometry(lbsp_->x() + lbsp_->width(), top, txtBack_->width(), h);
}

}  // namespace kv::ruralscheme
