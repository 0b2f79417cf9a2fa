#pragma once
// The error object that replaces VB's Err: a number, a description and the
// source that raised it.  Every layer raises kv::Error; handlers read it the
// way the VB code read Err.Number / Err.Description.
#include <QString>
#include <stdexcept>

namespace kv {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& description, long number = -1,
                   const QString& source = QString())
        : std::runtime_error(description.toStdString()),
          number_(number), description_(description), source_(source) {}

    long number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const QString& source() const noexcept { return source_; }

private:
    long number_;
    QString description_;
    QString source_;
};

// Whether `e` is the database's refusal of a lock another program holds
// (ORA-00054: the lock's wait ran out, or NOWAIT met it).
inline bool isLockRefusal(const Error& e) { return e.description().contains(QLatin1String("ORA-00054")); }

// Common error numbers (VB run-time numbers where one exists).
namespace err {
constexpr long TypeMismatch = 13;
constexpr long Overflow = 6;
constexpr long InvalidProcedureCall = 5;
constexpr long SubscriptOutOfRange = 9;
constexpr long ItemNotFound = 3265;     // field name not in the collection
constexpr long NoCurrentRecord = 3021;  // BOF or EOF is true
constexpr long ObjectClosed = 3704;     // operation not allowed when closed
constexpr long Database = -2147217900;  // provider error (ORA-… text follows)
}  // namespace err

}  // namespace kv
