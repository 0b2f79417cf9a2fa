#pragma once
// A web service that goes away in the middle of an exchange: it listens on
// 127.0.0.1, takes one connection and stops listening at once (so every
// later connection is refused), reads that connection's HTTP request whole
// and closes it without an answer.  The service has seen the request; the
// client only learns that the connection closed, and a transport that sends
// the request again meets a refused connection.
#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kv::test {

class GoneAfterOneRequest {
public:
    GoneAfterOneRequest() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~GoneAfterOneRequest() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    GoneAfterOneRequest(const GoneAfterOneRequest&) = delete;
    GoneAfterOneRequest& operator=(const GoneAfterOneRequest&) = delete;

    // 0 when the port could not be opened.
    quint16 port() const { return port_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/ncms/services/NcmsService").arg(port_); }
    // The requests read whole (0 or 1).
    int requestsRead() const { return requests_; }
    QByteArray request() const {
        std::lock_guard lock(mutex_);
        return request_;
    }

private:
    void serve() {
        int conn = -1;
        while (!stop_ && conn < 0) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) conn = ::accept(listener_, nullptr, nullptr);
        }
        // No one else gets in.
        ::close(listener_);
        listener_ = -1;
        if (conn < 0) return;
        QByteArray got;
        qsizetype need = -1;  // header and body, once the header is in
        while (!stop_ && (need < 0 || got.size() < need)) {
            pollfd p{conn, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(conn, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
            const qsizetype headerEnd = got.indexOf("\r\n\r\n");
            if (need < 0 && headerEnd >= 0) {
                qsizetype length = 0;
                for (const QByteArray& line : got.left(headerEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                need = headerEnd + 4 + length;
            }
        }
        if (need >= 0 && got.size() >= need) {
            std::lock_guard lock(mutex_);
            request_ = got;
            ++requests_;
        }
        ::close(conn);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    QByteArray request_;
};

}  // namespace kv::test
