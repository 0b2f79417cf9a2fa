// The identity window's query at the scheme, the choice among its answers,
// the disease list, the binding to the host's patient row and OK.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "frmDS.h"
#include "frmIdentifyMORQD.h"
#include "frm出院类别.h"
#include "interface/MdlTAVRTB.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/patientfiling.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"

namespace kv::ruralscheme {

namespace {

// CRLF joins the lines of the SQL built here, and it separates the error text from gstrSQL in the
// log entries.
const QString CRLF = QStringLiteral("\r\n");
// kDiseaseClass fills the 险类 filter where a statement is put together in code. The statements
// written out in full carry the same 697 as literal text.
constexpr int kDiseaseClass = 697;

// The diseases of the class used in its settlements, counted, with those
// marked common counted once, most used first.
QString frequentDiseases() {
    // The union adds a count of 1 for every disease of the class with 类别 '1', so such a disease is
    // listed even if it was never settled. The outer group sums both parts: 4 settlements plus the
    // mark give 次数 5. The result is a bracketed subquery with the same four columns as 保险病种.
    return QStringList{QStringLiteral("(select id, 编码, 名称, 简码, sum(次数) 次数"),
                       QStringLiteral("  from (select t.id, t.编码, t.名称, t.简码, count(*) 次数"),
                       QStringLiteral("          from 保险结算记录 z, 保险病种 t"),
                       QStringLiteral("         where z.险类 = 697"),
                       QStringLiteral("           and z.病种id = t.id"),
                       QStringLiteral("         group by t.id, t.编码, t.名称, t.简码"),
                       QStringLiteral("        union"),
                       QStringLiteral("        select z.id,z.编码,z.名称,z.简码,1"),
                       QStringLiteral("        from 保险病种 z"),
                       QStringLiteral("        where z.险类=697 and z.类别='1'"),
                       QStringLiteral("        )"),
                       QStringLiteral(" group by id, 编码, 名称, 简码"),
                       QStringLiteral(" order by 次数 desc)")}
        .join(CRLF);
}

// This is the bare selection of id, 编码, 名称 and 简码. Callers append their own where clause, and
// frequentStatement swaps its table name for a subquery.
QString baseStatement() {
    return QStringLiteral("   Select id, 编码, 名称,简码") + QStringLiteral("   From 保险病种");
}

QString frequentStatement() {
    QString sql = baseStatement();
    // replace works only on the base text, so the single 保险病种 there becomes the bracketed
    // subquery: "Select ... From (select ... order by 次数 desc)". searchDiseases can still append a
    // where clause to it.
    return sql.replace(QStringLiteral("保险病种"), frequentDiseases());
}

// The [1] markers are tested against the code, the name or the short code, anywhere in each.
// searchDiseases appends this to both forms of the statement.
const QString kContains = QStringLiteral(
    "编码 like '%'||[1]||'%' or 名称 like '%'||[1]||'%' or 简码 like '%'||[1]||'%'");

// Red text marks a disease picked from the list and bound to glng病种ID. Black marks free or cleared
// text.
void textColour(QLineEdit* box, bool red) {
    QPalette p = box->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    box->setPalette(p);
}


}  // namespace

// query fills the two input boxes and then runs the same lookup as ReadCard.
void frmIdentifyMORQD::query(const QString& name, const QString& mediNum) {
    txt输入姓名_->setText(name);
    txt输入医疗证号_->setText(mediNum);
    ReadCard();
}

void frmIdentifyMORQD::ReadCard() {
    const QString name = txt输入姓名_->text(), mediNum = txt输入医疗证号_->text();
    // At least one of name and medical number must be typed. With both empty nothing is sent and
    // no message appears.
    if (name.isEmpty() && mediNum.isEmpty()) return;
    // The scheme's answer and the persons it lists hold the window.
    const ui::WorkInProgress work(this);
    try {
        // The document is cleared first, so a failure before a new reply arrives cannot report the
        // previous reply in readCardFailed.
        gobjXmlDoc = QDomDocument();
        const QString request = IdentifyRequest(mediNum, name);
        if (!gobjSoapClient)
            throw Error(QStringLiteral("对象变量或 With 块变量未设置（没有连接农合的Web服务）"), 91);
        const Variant reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.03"), gstr医院编码, gstr医院编码,
                                                         gstr区域代码, Variant(202), request);
        // A Nothing reply is parsed as empty text, and setContent rejects it. The document is then
        // reset, so readCardFailed shows the error text rather than a half-read document.
        if (!gobjXmlDoc.setContent(reply.isNothing() ? QString() : reply.toText())) {
            gobjXmlDoc = QDomDocument();
            throw Error(QStringLiteral("农合返回的不是有效的XML。"));
        }
        // answers_ keeps the parsed lists for chooseRow, which later finds the chosen row again by
        // its personal number.
        answers_ = SchemeAnswers::read(gobjXmlDoc);
        const int n = answers_.count();
        // One answer fills the boxes at once and keeps the typed name. No answer only informs the
        // operator. Several answers fill the grid, and the choice is made in chooseRow.
        if (n == 1) {
            takeAnswer(0, true);
        } else if (n == 0) {
            ui::MsgBox(QStringLiteral("没有找到病人！"), ui::vbInformation, QStringLiteral("提示"), this);
        } else {
            setupGrid();
            // Row 0 holds the headings, so answer i goes to row i + 1. Three answers take rows 1
            // to 3, and Rows() becomes 4.
            vsfSick_->setRows(n + 1);
            for (int i = 0; i < n; ++i) {
                const SchemeAnswers& a = answers_;
                vsfSick_->setTextMatrix(i + 1, 1, SchemeAnswers::at(a.personId, i));
                vsfSick_->setTextMatrix(i + 1, 2, SchemeAnswers::at(a.holderName, i));
                vsfSick_->setTextMatrix(i + 1, 3, SchemeAnswers::at(a.name, i));
                vsfSick_->setTextMatrix(i + 1, 4, SchemeAnswers::at(a.idCard, i));
                vsfSick_->setTextMatrix(i + 1, 5, SexWord(SchemeAnswers::at(a.sex, i)));
                vsfSick_->setTextMatrix(i + 1, 6, StatusWord(SchemeAnswers::at(a.status, i)));
                vsfSick_->setTextMatrix(i + 1, 7, SchemeAnswers::at(a.address, i));
            }
            // The first answer is preselected, and the grid is shown above the other widgets with
            // focus for the choice.
            vsfSick_->setRow(1);
            vsfSick_->show();
            vsfSick_->raise();
            vsfSick_->setFocus();
        }
    } catch (const Error& e) {
        // The parsed reply is passed as the text to show when there is one; otherwise only the
        // error description is passed.
        readCardFailed(gobjXmlDoc.isNull() ? QString() : gobjXmlDoc.toString(), e.description());
    }
}

// The reply text is shown in preference to the error. With an empty reply, an error containing
// "time out" becomes a connection-timeout message. The log prefers the same text and appends the
// last gstrSQL. OK is enabled again at the end.
void frmIdentifyMORQD::readCardFailed(const QString& replyText, const QString& errorText) {
    QString shown = replyText;
    if (shown.isEmpty())
        shown = errorText.contains(QStringLiteral("time out")) ? QStringLiteral("连接服务器超时！") : errorText;
    ui::MsgBox(shown, ui::vbCritical, gstrSysName, this);
    try {
        WriteLog(QStringLiteral("验证窗体读卡错误：") + (replyText.isEmpty() ? errorText : replyText) + CRLF + gstrSQL);
    } catch (const Error&) {
        // A log that cannot be written does not stop the window.
    }
    cmdOK_->setEnabled(true);
}

// Answer i into the person's boxes.  A single answer keeps the typed name;
// a chosen one brings its own.
void frmIdentifyMORQD::takeAnswer(int i, bool typedName) {
    const SchemeAnswers& a = answers_;
    QString idCard = box("txt身份证号")->text();
    // With typedName, the ID card comes from the first answer when it has one; otherwise the box
    // keeps what it holds. A chosen answer always takes the card of answer i.
    if (typedName) {
        if (!a.idCard.empty()) idCard = a.idCard.front();
    } else {
        idCard = SchemeAnswers::at(a.idCard, i);
    }
    const QString name = typedName ? txt输入姓名_->text() : SchemeAnswers::at(a.name, i);
    const QString values[][2] = {{QStringLiteral("txt性别"), SexWord(SchemeAnswers::at(a.sex, i))},
                                 {QStringLiteral("txt个人编号"), SchemeAnswers::at(a.personId, i)},
                                 {QStringLiteral("txt家庭编号"), SchemeAnswers::at(a.familyId, i)},
                                 {QStringLiteral("txt户主姓名"), SchemeAnswers::at(a.holderName, i)},
                                 {QStringLiteral("txt联系地址"), SchemeAnswers::at(a.address, i)},
                                 {QStringLiteral("txt停用标识"), SchemeAnswers::at(a.status, i)}};
    // The medical number box always takes the typed input, never a value from the answer.
    box("txt医疗证号")->setText(txt输入医疗证号_->text());
    box("txt姓名")->setText(name);
    box("txt身份证号")->setText(idCard);
    // The other boxes are found by object name; person() reads the same names back.
    for (const auto& [boxName, value] : values) findChild<QLineEdit*>(boxName)->setText(value);
    cmdOK_->setFocus();
}

// Row 0 is the heading row and rows from Rows() on do not exist, so such rows are ignored.
void frmIdentifyMORQD::chooseRow(int row) {
    if (row < 1 || row >= vsfSick_->Rows()) return;
    vsfSick_->setRow(row);
    vsfSick_->hide();
    withErrCenter(
        [&] {
            // The answer is found again by the personal number in column 1. If two answers share a
            // number the first one wins, and with no match the boxes stay unchanged.
            const QString key = vsfSick_->TextMatrix(row, 1);
            for (int i = 0; i < answers_.count(); ++i)
                if (answers_.personId[std::size_t(i)] == key) {
                    takeAnswer(i, false);
                    return;
                }
        },
        ErrHandling{false, false, {}});
}

void frmIdentifyMORQD::bindClicked() {
    // Checking the box saves name, sex and ID card as one '|'-joined string and replaces them with
    // the host patient row's values. With no patient row the boxes keep their values. Unchecking
    // splits the saved string back, and a missing part clears its box.
    QLineEdit* boxes[] = {box("txt姓名"), box("txt性别"), box("txt身份证号")};
    if (Check1_->isChecked()) {
        savedIdentity_ = QStringList{boxes[0]->text(), boxes[1]->text(), boxes[2]->text()}.join(u'|');
        if (IsRecEmpty(patientRow_)) return;
        boxes[0]->setText(StoredText(patientRow_->value(QStringLiteral("姓名"))));
        boxes[1]->setText(StoredText(patientRow_->value(QStringLiteral("性别"))));
        boxes[2]->setText(StoredText(patientRow_->value(QStringLiteral("身份证号"))));
    } else {
        const QStringList saved = savedIdentity_.split(u'|');
        for (int i = 0; i < 3; ++i) boxes[i]->setText(i < saved.size() ? saved[i] : QString());
    }
}

void frmIdentifyMORQD::allDiseasesClicked() {
    const ui::WorkInProgress work(this);
    const bool all = Check2_->isChecked();
    try {
        // The setting is stored under '所有病种' as '1' or empty. allDiseases_ follows the check box
        // even when the procedure fails and only the message is shown.
        gobjDatabase->ExecuteProcedure(QStringLiteral("kv_保险参数_int(") + QString::number(gintInsure) +
                                           QStringLiteral(",'所有病种','") + (all ? QStringLiteral("1") : QString()) +
                                           QStringLiteral("')"),
                                       QString());
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbInformation, gstrSysName, this);
    }
    allDiseases_ = all;
}

void frmIdentifyMORQD::listDiseases() {
    // With all diseases the statement lists every disease of the class; otherwise it is the
    // frequency-ordered list. The insurance number goes in as the value.
    const QString sql = allDiseases_ ? baseStatement() + QStringLiteral(" where 险类=") + QString::number(kDiseaseClass)
                                     : frequentStatement();
    pickDisease(sql, QString::number(gintInsure));
}

void frmIdentifyMORQD::searchDiseases() {
    const QString text = txt诊断名称_->text();
    // Blank or space-only text starts no search.
    if (text.trimmed().isEmpty()) return;
    // Both forms keep the [1] markers of kContains, and the upper-cased text goes to pickDisease
    // as the value rather than into the statement. In the all-diseases form the or terms are
    // bracketed so that the 险类 test applies to all of them.
    const QString sql = allDiseases_ ? baseStatement() + QStringLiteral(" where (") + kContains +
                                           QStringLiteral(") and 险类=") + QString::number(kDiseaseClass)
                                     : frequentStatement() + QStringLiteral(" where ") + kContains;
    pickDisease(sql, text.toUpper());
}

void frmIdentifyMORQD::pickDisease(const QString& statement, const QString& value) {
    // The picker is placed using the left edge, top and height of the diagnosis box.
    const TwipsRect at = GetCtlRect(txt诊断名称_);
    float left = float(at.Left), top = float(at.Top), height = float(at.Bottom - at.Top);
    QString sql = statement;
    Variant parameter(value);
    // The list and the choice hold the window.
    const ui::WorkInProgress work(this);
    RecordsetPtr chosen;
    try {
        chosen = gobjComLib->kvDatabase->ShowSQLSelect(nullptr, sql, 0, QStringLiteral("医保病种选择"), false, QString(),
                                                       QString(), false, false, true, left, top, height, false, false,
                                                       false, parameter);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbInformation, gstrSysName, this);
        return;
    }
    // An empty choice clears the bound disease and turns the text black. Whatever text the box
    // holds stays there.
    if (IsRecEmpty(chosen)) {
        textColour(txt诊断名称_, false);
        glng病种ID = 0;
        gstr慢病病种.clear();
        return;
    }
    // A chosen disease fills the box, keeps its ID in the Tag property and turns the text red. It
    // also sets glng病种ID and gstr慢病病种, which runConfirm reads.
    const QString id = StoredText(chosen->value(QStringLiteral("ID")));
    txt诊断名称_->setText(StoredText(chosen->value(QStringLiteral("名称"))));
    txt诊断名称_->setProperty("Tag", id);
    textColour(txt诊断名称_, true);
    // toLong gives 0 for an ID that is not a number, and runConfirm treats 0 as no disease.
    glng病种ID = std::int32_t(id.toLong());
    gstr慢病病种 = StoredText(chosen->value(QStringLiteral("名称")));
    txt诊断名称_->setFocus();
    if (gobjCommFun) gobjCommFun->PressKey(9);
}

// Every key turns the text black. Only key codes 46 and 8 also drop the bound disease; other keys
// leave glng病种ID set.
void frmIdentifyMORQD::diagnosisKey(int keyAscii) {
    if (keyAscii == 46 || keyAscii == 8) {
        glng病种ID = 0;
        gstr慢病病种.clear();
    }
    textColour(txt诊断名称_, false);
}

void frmIdentifyMORQD::diagnosisDoubleClicked() {
    // The recorded diagnosis is the label text with "诊断:" removed. It goes in as free text, so the
    // bound disease is dropped.
    const QString recorded = lbzd_->text().remove(QStringLiteral("诊断:"));
    if (recorded.isEmpty()) return;
    txt诊断名称_->setText(recorded);
    textColour(txt诊断名称_, false);
    glng病种ID = 0;
    gstr慢病病种.clear();
}

void frmIdentifyMORQD::diagnosisFocused() {
    // A proposal is made only in mode 1, only for a known patient, and only while the box is
    // blank.
    if (mode_ != 1 || patientId_ <= 0 || !txt诊断名称_->text().trimmed().isEmpty()) return;
    const QString id = QString::number(patientId_);
    // Subquery U takes this patient's highest 主页id from 病案主页. Diagnoses of types 3 and 13 on that
    // stay are mapped through 疾病病种对应 to diseases of class 697.
    const QString sql =
        QStringList{QStringLiteral("Select distinct a.id, a.名称"),
                    QStringLiteral("  From 病人诊断记录 t, 疾病病种对应 c, 保险病种 a,"),
                    QStringLiteral("  (select max(病人id) 病人id,max(主页id) 主页id from 病案主页 where 病人id=") + id +
                        QStringLiteral(") U"),
                    QStringLiteral(" Where t.诊断类型 In (3, 13)"), QStringLiteral("   And t.疾病id Is Not Null"),
                    QStringLiteral("   And c.险类 = 697"), QStringLiteral("   And c.疾病id = t.疾病id"),
                    QStringLiteral("   And a.险类 = 697"),
                    QStringLiteral("   And c.病种id = a.Id  And t.病人id=U.病人id  and t.主页id=u.主页id")}
            .join(CRLF);
    const ui::WorkInProgress work(this);
    try {
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle(), sql);
        // Only the first row's name is shown, and glng病种ID stays unset. A mode 1 confirmation that
        // requires 住院诊断 therefore still needs a pick from the list.
        if (!IsRecEmpty(rs)) txt诊断名称_->setText(StoredText(rs->value(QStringLiteral("名称"))));
    } catch (const Error&) {
        // The proposal is a convenience: without it the box stays empty.
    }
}

// The person is read from the boxes by object name. 年龄 is left empty for runConfirm to fill.
VerifiedPerson frmIdentifyMORQD::person() const {
    VerifiedPerson p;
    p.医疗证号 = box("txt医疗证号")->text();
    p.个人编号 = box("txt个人编号")->text();
    p.姓名 = box("txt姓名")->text();
    p.性别 = box("txt性别")->text();
    p.身份证号 = box("txt身份证号")->text();
    p.家庭编号 = box("txt家庭编号")->text();
    p.户主姓名 = box("txt户主姓名")->text();
    p.停用标识 = box("txt停用标识")->text();
    p.联系地址 = box("txt联系地址")->text();
    return p;
}

void frmIdentifyMORQD::confirm() {
    // The checks and the filing hold the window; it closes once they have
    // ended.
    const ui::WorkInProgress work(this);
    try {
        // When runConfirm returns false the window stays open; it has already shown its own
        // message.
        if (runConfirm()) ui::WorkInProgress::atEnd(this, [this] { accept(); });
    } catch (const Error& e) {
        // An error from any step is logged with the last gstrSQL and then shown. A failing log
        // does not hide the message.
        const QString text = e.description();
        try {
            WriteLog(QStringLiteral("验证窗体错误：") + text + CRLF + gstrSQL);
        } catch (const Error&) {
            // The message below still tells the operator.
        }
        ui::MsgBox(text, ui::vbInformation, gstrSysName, this);
    }
}

// OK's checks and filing in order; true when the window closes.
bool frmIdentifyMORQD::runConfirm() {
    VerifiedPerson p = person();
    // Both the name and the medical number must hold more than spaces.
    if (p.姓名.trimmed().isEmpty() || p.医疗证号.trimmed().isEmpty()) {
        ui::MsgBox(QStringLiteral("请确定病人！"), ui::vbCritical, gstrSysName, this);
        return false;
    }
    const QString personNo = SqlText(p.个人编号);
    // In mode 0 with no patient ID, an existing patient is looked up through the account carrying
    // this personal number. If there is none, an age is asked for, and an empty answer cancels.
    if (mode_ == 0 && patientId_ == 0) {
        RecordsetPtr rs;
        gstrSQL = QStringLiteral("Select A.*,B.医保号 From 病人信息 A,") + QStringLiteral(" (Select * From 保险帐户") +
                  QStringLiteral(" Where 险类=") + QString::number(gintInsure) + QStringLiteral(" And 医保号='") +
                  personNo + QStringLiteral("'") + QStringLiteral(" ) B") + QStringLiteral(" Where ") +
                  QStringLiteral("A.病人ID=B.病人ID");
        OpenRecord(rs, windowTitle());
        if (IsRecEmpty(rs)) {
            p.年龄 = ui::InputBox(QStringLiteral("门诊新病人，请输入年龄"), QStringLiteral("输入"), QString(), this);
            if (p.年龄.isEmpty()) return false;
        }
    }
    {
        RecordsetPtr rs;
        gstrSQL = QStringLiteral("select nvl(当前状态,0) as 状态,顺序号 from 保险帐户 where 险类=") +
                  QString::number(gintInsure) + QStringLiteral(" and 医保号='") + personNo + QStringLiteral("'");
        OpenRecord(rs, windowTitle());
        // A 当前状态 above 0 on the account stops the confirmation; a null state counts as 0.
        if (!IsRecEmpty(rs) && rs->value(QStringLiteral("状态")).toDouble() > 0) {
            ui::MsgBox(QStringLiteral("该病人已经在院，不能通过身份验证。"), ui::vbInformation, gstrSysName, this);
            return false;
        }
    }
    // The diagnosis rule depends on the mode. Mode 0 needs some text when 门诊诊断 is set; mode 1
    // needs a picked disease when 住院诊断 is set.
    if (mode_ == 0 && !GetInsurePara(QStringLiteral("门诊诊断")).isEmpty() && txt诊断名称_->text().trimmed().isEmpty()) {
        ui::MsgBox(QStringLiteral("请输入门诊诊断！"), ui::vbInformation, QStringLiteral("提示"), this);
        txt诊断名称_->setFocus();
        return false;
    }
    if (mode_ == 1 && !GetInsurePara(QStringLiteral("住院诊断")).isEmpty() && glng病种ID == 0) {
        ui::MsgBox(QStringLiteral("住院病人必须输入诊断"), ui::vbInformation, QStringLiteral("提示"), this);
        txt诊断名称_->clear();
        txt诊断名称_->setFocus();
        return false;
    }
    // Save病人信息 returns the patient ID. A value below 1 stops here and leaves the window open.
    patientId_ = Save病人信息(0, CardString(p), patientId_, gintInsure);
    if (patientId_ < 1) return false;
    const QString identity = IdentityString(p, patientId_);
    // The disease the discharge dialog and the picker share, as a pair of
    // ID and name: set only here, when the window is confirmed.
    gstr病种ID = glng病种ID != 0 ? QString::number(glng病种ID) : QString();
    // gstr诊断 must be read from gstr慢病病种 before the next line overwrites it with the box text. A
    // pick of ID 15 named A gives "15" and "A". With no pick both are empty, and gstr慢病病种 holds
    // only the typed text.
    gstr诊断 = glng病种ID != 0 ? gstr慢病病种 : QString();
    gstr慢病病种 = txt诊断名称_->text();
    // Mode 2 returns here with the identity and sets neither the visit category nor the trauma
    // flag, and registers no visit.
    if (mode_ == 2) {
        result_ = identity;
        return true;
    }
    // The category is the number before the first '.' of the combo text, so "21.x" gives 21. Text
    // that is not a number gives 0.
    gint就诊类别 = std::int16_t(cmb就诊类别_->currentText().section(u'.', 0, 0).toInt());
    // A checked Option1_0_ gives 0; any other state gives 1.
    gint外伤 = Option1_0_->isChecked() ? 0 : 1;
    // Only mode 0 registers the visit. The statement from RuralVisitCall stays in gstrSQL, so the
    // error log can show it.
    if (mode_ == 0) {
        RuralVisit v;
        v.patientId = patientId_;
        v.person = p;
        v.卡号 = box("txt农合医疗卡号")->text();
        v.就诊类别 = gint就诊类别;
        v.外伤 = gint外伤;
        v.病种ID = glng病种ID;
        v.诊断 = gstr慢病病种;
        gstrSQL = RuralVisitCall(v);
        gobjComLib->kvDatabase->ExecuteProcedure(gstrSQL, QStringLiteral("身份验证"));
    }
    result_ = identity;
    return true;
}

}  // namespace kv::ruralscheme
