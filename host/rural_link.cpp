#include "rural_link.h"

#include "component.h"
#include "platform/core/error.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QLibrary>
#include <QTcpSocket>

namespace kv::host {

namespace {
const QString kAddressName = QStringLiteral("服务器地址");
thread_local RuralLink* tlsCurrent = nullptr;

// Whether a service answers an HTTP GET of `address` (as the simulated
// service does, and the settings window's test asks).
bool answersGet(const QString& address) {
    const QUrl url(address.trimmed());
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!socket.waitForConnected(2000)) return false;
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    socket.write(QStringLiteral("GET %1 HTTP/1.0\r\nHost: %2\r\n\r\n").arg(path, url.authority()).toUtf8());
    QByteArray head;
    while (!head.contains('\n') && socket.waitForReadyRead(2000)) head += socket.readAll();
    return head.startsWith("HTTP/1.") && head.split(' ').value(1) == "200";
}

}  // namespace

bool mayTakeOver(const QString& stored, const QString& address) {
    if (stored == address) return false;
    if (stored.trimmed().isEmpty()) return true;
    // A hospital's own address is kept; so is another desk's running
    // simulated service.
    return isLoopbackAddress(stored) && !answersGet(stored);
}

RuralLink* RuralLink::current() { return tlsCurrent; }

QString defaultRuralStatePath(const QString& db) {
    const QFileInfo fi(db);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty()) return db + QStringLiteral(".rural");
    return fi.path() + u'/' + fi.completeBaseName() + QStringLiteral(".rural.") + suffix;
}

void withRuralState(const QString& statePath, const std::function<void(ruralsim::State&)>& work, int busyTimeoutMs) {
    for (int attempt = 1;; ++attempt) {
        try {
            ruralsim::State state(statePath, busyTimeoutMs);
            work(state);
            return;
        } catch (const Error& e) {
            if (attempt >= kLockedAttempts || e.number() != ruralsim::kStateLocked) throw;
        }
        pauseBeforeNextAttempt();
    }
}

bool isLoopbackAddress(const QString& address) {
    const QString host = QUrl(address.trimmed()).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

RuralLink::RuralLink(ConnectionPtr connection, std::int16_t insure)
    : connection_(std::move(connection)), insure_(insure) {
    // The component library is loaded already (the class was created from
    // it); this finds the same copy.
    QLibrary library(componentLibraryPath());
    setClient_ = reinterpret_cast<decltype(setClient_)>(library.resolve("kvSetWebServiceClient"));
    setListener_ = reinterpret_cast<decltype(setListener_)>(library.resolve("kvSetServiceAddressListener"));
    if (!setClient_ || !setListener_)
        throw Error(QStringLiteral("组件库没有提供 Web 服务客户端的入口：%1").arg(library.errorString()), 453);
    setListener_(&RuralLink::addressSavedEntry, this);
    tlsCurrent = this;
}

RuralLink::~RuralLink() {
    if (tlsCurrent == this) tlsCurrent = nullptr;
    setListener_(nullptr, nullptr);
    setClient_(nullptr);
}

QString storedServiceAddress(const ConnectionPtr& connection, std::int16_t insure) {
    RecordsetPtr rs = connection->openRecordset(
        QStringLiteral("Select 参数值 From 保险参数 Where 险类=? And 参数名=?"),
        {{QStringLiteral("PAR0"), ado::adVarNumeric, 5, Variant(int(insure))},
         {QStringLiteral("PAR1"), ado::adVarChar, int(kAddressName.size()), Variant(kAddressName)}});
    QString address;
    // The settings window shows the last of several rows; so does the host.
    if (rs->recordCount() > 0) rs->moveFirst();
    for (; !rs->eof(); rs->moveNext())
        address = rs->value(0).isNothing() ? QString() : rs->value(0).toText();
    return address;
}

QString claimServiceAddress(const ConnectionPtr& connection, std::int16_t insure, const QString& address) {
    // Desks started together on one database: the stored address is read,
    // checked and written in one transaction, so a desk that starts at the
    // same moment waits for it and then finds this desk's running service.
    // A database held by another desk is tried again a few times.
    for (int attempt = 1;; ++attempt) {
        try {
            UnitOfWork unit(connection);
            const QString stored = storedServiceAddress(connection, insure);
            if (!mayTakeOver(stored, address)) return stored;
            connection->executeProcedure(QStringLiteral("kv_保险参数_Int(%1,'%2','%3')")
                                             .arg(insure)
                                             .arg(kAddressName, QString(address).replace(u'\'', QStringLiteral("''"))));
            unit.commit();
            return address;
        } catch (const Error& e) {
            // Each attempt may itself wait for the database (the connection's busy time-out).
            if (attempt >= kLockedAttempts || !isDatabaseLocked(e)) throw;
        }
        pauseBeforeNextAttempt();
    }
}

void RuralLink::startSimulator(const QString& statePath) {
    simulator_ = std::make_unique<ruralsim::RuralService>(statePath);
    claimServiceAddress(connection_, insure_, simulator_->address().toString());
}

QString RuralLink::storedAddress() const { return storedServiceAddress(connection_, insure_); }

void RuralLink::handIn(const QString& address) {
    if (address.trimmed().isEmpty()) {
        client_.reset();
    } else {
        client_ = std::make_shared<soap::HttpClient>(address);
    }
    setClient_(&client_);
}

void RuralLink::addressSaved(int insure, const QString& address) {
    if (insure == insure_) handIn(address);
}

void RuralLink::addressSavedEntry(void* context, int insure, const char* addressUtf8) {
    static_cast<RuralLink*>(context)->addressSaved(insure, QString::fromUtf8(addressUtf8));
}

}  // namespace kv::host
