#pragma once
// The supplementary insured admission window (and its twin) opened over
// the demo data for class 697, with the class's members answered by the
// test; and 张三's stay ready to register at the class itself.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "accounts/frm医保帐户补入院.h"
#include "accounts_fixture.h"
#include "interface/MdlTAVRTB.h"
#include "interface/hostside.h"

namespace kv::test {

class AdmissionTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        accounts::SetMembers(&stub);
    }
    std::unique_ptr<accounts::frm医保帐户补入院> dialog(bool twin = false, std::int16_t cls = 697) {
        auto d = std::make_unique<accounts::frm医保帐户补入院>(twin);
        d->mint险类 = cls;
        d->show();
        QApplication::processEvents();
        return d;
    }
    static void enter(accounts::frm医保帐户补入院& d, const QString& text) {
        QLineEdit* box = d.box(u8("txt病人ID"));
        box->setFocus();
        box->selectAll();
        bool ascii = true;
        for (QChar c : text) ascii &= c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(box, text);  // key by key, as typed
        else
            box->setText(text);           // an input method's text
        QTest::keyClick(box, Qt::Key_Return);
    }
    // An identity string of the class's layout (counted from 0): 1 个人编号,
    // 3 姓名, 4 性别, 5 出生日期, 6 身份证号, 8 the filed patient.
    static QString identity(const char* no, const char* name, long patient) {
        return u8("CARD;%1;;%2;男;1981-04-12;110101198104120011;单位;%3;0").arg(u8(no), u8(name)).arg(patient);
    }
    StubMembers stub;
};

// 张三's stay 1 ordinary, verified with the card the centre knows, the
// window's 登记 going to the class itself.
class AdmissionRoadTest : public AdmissionTest {
protected:
    std::unique_ptr<accounts::frm医保帐户补入院> verifiedZhang() {
        exec("UPDATE 病案主页 SET 险类=NULL WHERE 病人ID=1001");
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        auto d = dialog();
        enter(*d, u8("A1001"));
        stub.forward = false;  // the card from the test
        stub.identity = identity("YB1001", "张三", 1001);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        stub.forward = true;
        gint就诊类型 = 4;
        return d;
    }
    Variant stayClass() { return scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1"); }
    long registrations() { return count("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=1"); }
    // The other desk registers 1001's stay at the class itself (none of this
    // window's writes) and, when `reverted`, undoes it again; the serial its
    // registration had.
    QString otherDeskRegisters(bool reverted) {
        const JoinHostSide none{JoinedWrites{}};
        std::int32_t patient = 1001, page = 1;
        QString no, advance;
        EXPECT_TRUE(cls.ComeInSwap(patient, page, no, 697, advance));
        const QString serial = scalar("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=1").toText();
        if (reverted) {
            EXPECT_TRUE(cls.ComeInDelSwap(patient, page, 697, advance));
        }
        return serial;
    }
};

}  // namespace kv::test
