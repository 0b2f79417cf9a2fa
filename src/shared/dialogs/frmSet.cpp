#include "frmSet.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "dlgservices.h"
#include "platform/core/error.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/classasread.h"
#include "shared/loadedrows.h"
#include "shared/webservice.h"

namespace kv {

bool 参数设置_TAVRYB(int intInsure, bool* classGone, const std::optional<QString>& listedName) {
    return dialogs::frmSet::参数设置(intInsure, classGone, listedName);
}

namespace dialogs {

using svc::px;

namespace {

thread_local std::function<QWidget*()> ownerLocator;
thread_local frmSet::Tester tester;

const QString kAddressName = QStringLiteral("服务器地址");
constexpr int kAddressLength = 200;  // what the operator may type
// The stored address rows of a class, as a save checks them.
const QString kStoredAddress = QStringLiteral("select 参数值 from 保险参数 where 险类=[1] and 参数名=[2]");

// The address the rows give: the last one's (several rows leave the last in
// the box), "" for none.
QString addressOf(const LoadedRows& rows) {
    if (rows.empty()) return QString();
    const Variant& v = rows.value(rows.rowCount() - 1, 0);
    return v.isNothing() ? QString() : v.toText();
}

}  // namespace

frmSet::frmSet(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("参数设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(7200), px(1995));

    fra_ = new QGroupBox(QStringLiteral("医保服务器"), this);
    fra_->setObjectName(QStringLiteral("fra医保服务器"));
    fra_->setGeometry(px(210), px(225), px(6855), px(870));
    lblEdit_ = new QLabel(QStringLiteral("服务器地址(&U)"), fra_);
    lblEdit_->setObjectName(QStringLiteral("lblEdit"));
    lblEdit_->move(px(75), px(390));
    lblEdit_->adjustSize();
    txtServer_ = new QLineEdit(fra_);
    txtServer_->setObjectName(QStringLiteral("txtServer"));
    txtServer_->setGeometry(px(1260), px(330), px(5460), px(300));
    // An apostrophe never reaches the address, however it arrives (a key, a
    // paste, a drop, an input method).
    ui::setTextRule(txtServer_, ui::noApostropheRule(kAddressLength));
    lblEdit_->setBuddy(txtServer_);
    // The caption's width depends on the font: where it would reach the box,
    // the box starts a little further right and keeps its right edge.
    const int overlap = lblEdit_->geometry().right() + px(60) - txtServer_->x();
    if (overlap > 0)
        txtServer_->setGeometry(txtServer_->x() + overlap, txtServer_->y(), txtServer_->width() - overlap,
                                txtServer_->height());

    cmdTest_ = new QPushButton(QStringLiteral("测试(&T)"), this);
    cmdTest_->setObjectName(QStringLiteral("cmdTest"));
    cmdTest_->setGeometry(px(3540), px(1425), px(1100), px(350));
    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(4770), px(1425), px(1100), px(350));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(5955), px(1425), px(1100), px(350));
    for (QPushButton* b : {cmdTest_, cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(txtServer_, cmdTest_);
    setTabOrder(cmdTest_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    connect(txtServer_, &QLineEdit::textEdited, this, [this] { changed_ = true; });
    connect(cmdTest_, &QPushButton::clicked, this, &frmSet::test);
    connect(cmdOK_, &QPushButton::clicked, this, &frmSet::ok);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmSet::cancel);
    setEscapeButton(cmdCancel_);

    // Key preview: the window sees the keys before its controls.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

frmSet::~frmSet() = default;

void frmSet::setOwnerLocator(std::function<QWidget*()> locator) {
    ownerLocator = std::move(locator);
}
void frmSet::setTester(Tester t) {
    tester = std::move(t);
}

bool frmSet::参数设置(int intInsure, bool* classGone, const std::optional<QString>& listedName) {
    if (classGone) *classGone = false;
    QWidget* owner = ownerLocator ? ownerLocator() : nullptr;
    svc::Owned<frmSet> owned(new frmSet(owner));
    frmSet& dlg = *owned;
    dlg.saved_ = false;
    dlg.class_ = intInsure;
    // The class as the window that asked for the settings lists it: the save
    // compares that, not what is there when the settings window opens.
    dlg.classListed_ = listedName.has_value();
    dlg.className_ = listedName;
    {
        // The address is read for the window that asked for the settings.
        const ui::WorkInProgress work(owner);
        if (!dlg.load()) return false;
    }
    ui::execModal(dlg);
    if (!owned) return false;
    if (classGone) *classGone = dlg.classGone_;
    return dlg.saved_;
}

bool frmSet::load() {
    for (;;) {
        try {
            svc::setSql(QStringLiteral("select 参数名,参数值 from 保险参数 ") +
                        QStringLiteral(" where 险类=") + QString::number(class_));
            RecordsetPtr rs = svc::openRecord(windowTitle());
            if (rs->recordCount() > 0) rs->moveFirst();
            while (!rs->eof()) {
                if (rs->value(QStringLiteral("参数名")).isText() &&
                    rs->value(QStringLiteral("参数名")).asText() == kAddressName) {
                    const Variant v = rs->value(QStringLiteral("参数值"));
                    // Shown whole, also when longer than may be typed.
                    ui::setLimitedText(txtServer_, v.isNothing() ? QString() : v.toText(), kAddressLength);
                }
                rs->moveNext();
            }
            loaded_ = LoadedRows::read(kStoredAddress, windowTitle(), {Variant(class_), Variant(kAddressName)});
            if (!classListed_) className_ = ReadClassName(class_, windowTitle());
            changed_ = false;
            return true;
        } catch (const kv::Error& e) {
            if (svc::errCenter(e) == 1) continue;
            svc::saveErrLog();
            return false;
        }
    }
}

bool frmSet::SaveSet() {
    // The address is written over only as the window read it, or as the
    // operator, told what another desk stored, agreed to replace it.
    LoadedRows expected = loaded_;
    for (;;) {
        const std::optional<bool> written = writeOver(expected);
        if (!written) return false;
        if (*written) return true;
        if (classGone_) return false;
        // Another desk stored an address meanwhile; nothing was written.
        std::optional<LoadedRows> now;
        for (;;) {
            try {
                now = LoadedRows::read(kStoredAddress, windowTitle(), {Variant(class_), Variant(kAddressName)});
                break;
            } catch (const kv::Error& e) {
                if (svc::errCenter(e) == 1) continue;
                return false;
            }
        }
        const QString stored = addressOf(*now);
        // The other desk deleted the address, or stored another.
        const bool deleted = now->empty();
        if (txtServer_->text() == addressOf(loaded_)) {
            // Left as read: the other desk's address (or none) stays, and is
            // shown.
            ui::MsgBox(deleted ? DeletedByOtherDesk(kAddressName) : ChangedByOtherDesk(kAddressName),
                       ui::vbExclamation, svc::sysName(), this);
            loaded_ = *now;
            ui::setLimitedText(txtServer_, stored, kAddressLength);
            changed_ = false;
            return false;
        }
        const QString question =
            deleted ? kAddressName + QStringLiteral("已被其他操作员删除，是否用您输入的地址保存？")
                    : kAddressName + QStringLiteral("已被其他操作员修改为") + stored +
                          QStringLiteral("，是否用您输入的地址替换？");
        if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, svc::sysName(), this) !=
            ui::vbYes)
            return false;
        expected = *now;
    }
}

std::optional<bool> frmSet::writeOver(const LoadedRows& expected) {
    for (;;) {
        try {
            UnitOfWork unit(svc::connection());
            // The address belongs to its class: none is written for a class
            // another desk deleted, nor for one made again under its number
            // (known by its 名称), which would inherit it.
            classRefusal_ = ClassNotAsRead(class_, className_, windowTitle());
            classGone_ = !classRefusal_.isEmpty();
            if (classGone_) return false;                            // rolled back: nothing written
            if (!expected.unchanged(windowTitle())) return false;  // rolled back: nothing written
            const QString address = txtServer_->text().replace(u'\'', QStringLiteral("''"));
            const QString call = QStringLiteral("kv_保险参数_Int(") + QString::number(class_) +
                                 QStringLiteral(",'") + kAddressName + QStringLiteral("','") + address +
                                 QStringLiteral("')");
            svc::setSql(call);
            svc::executeProcedure(call, windowTitle());
            unit.commit();
            return true;
        } catch (const kv::Error& e) {
            // The unit has rolled back: nothing is held while the error
            // centre asks, and 重试 runs it again from its check.
            if (svc::errCenter(e) == 1) continue;
            return std::nullopt;
        }
    }
}

void frmSet::test() {
    const Tester& t = tester;
    bool ok = false;
    {
        // The window stays while the service is asked.
        const ui::WorkInProgress work(this);
        ok = t ? t(txtServer_->text()) : defaultTester(txtServer_->text());
    }
    if (ok)
        ui::MsgBox(QStringLiteral("测试成功！"), ui::vbInformation, svc::sysName(), this);
    else
        ui::MsgBox(QStringLiteral("测试失败！"), ui::vbCritical, svc::sysName(), this);
}

bool frmSet::defaultTester(const QString& address, int timeoutMs) {
    const QUrl url(address.trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Only the network is served meanwhile; what the operator does is
    // dropped: he cannot act twice, nor afterwards by what he did meanwhile.
    ui::WorkInProgress::wait(loop);
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status == 0) return false;  // no HTTP answer (refused, unreachable)
    // A readable service description, or a SOAP service answering.
    QDomDocument doc;
    if (!doc.setContent(body, true)) return false;
    const QString root = doc.documentElement().localName();
    return root == QLatin1String("definitions") || root == QLatin1String("Envelope");
}

void frmSet::ok() {
    // The check, the save and its questions hold the window; it closes once
    // they have ended.
    const ui::WorkInProgress work(this);
    if (!ui::lengthIsValid(txtServer_, kAddressName, svc::sysName())) return;
    if (!SaveSet()) {
        if (!classGone_) return;
        // Nothing of it can be saved: told, and the window closes without
        // asking about the edits.
        ui::MsgBox(classRefusal_, ui::vbExclamation, svc::sysName(), this);
        changed_ = false;
        ui::WorkInProgress::atEnd(this, [this] { reject(); });
        return;
    }
    saved_ = true;
    changed_ = false;
    // A host that hands in the web-service client learns the new address.
    NotifyServiceAddressSaved(class_, txtServer_->text());
    ui::WorkInProgress::atEnd(this, [this] { accept(); });
}

void frmSet::cancel() {
    saved_ = false;
    reject();
}

bool frmSet::canClose(int) {
    if (!changed_) return true;
    return ui::MsgBox(QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。") + QStringLiteral("\r\n") +
                          QStringLiteral("是否确认退出？"),
                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, svc::sysName(), this) == ui::vbYes;
}

bool frmSet::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn && watched == txtServer_) {
        QTimer::singleShot(0, txtServer_, [box = txtServer_] { svc::selectAll(box); });
    } else if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            svc::pressTab(qobject_cast<QWidget*>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace dialogs
}  // namespace kv
