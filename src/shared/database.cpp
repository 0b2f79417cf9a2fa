/*
 * Runs queries and stored-procedure calls on the host connection, asks the error centre and
 * carries out give-up actions, and builds SQL literals. Each query is traced through SQLTest
 * before it runs, and SQLTest() is called with no arguments after it. AskErrCenter and GiveUp are
 * the two halves that the header's retry loops call on a caught kv::Error.
 */
#include "database.h"
#include "shared/trace/callclaims.h"

#include "platform/core/gbk.h"
#include "platform/core/vb.h"

namespace kv {

namespace {

// A null connection becomes a kv::Error (ObjectClosed) rather than a dereference.
ConnectionPtr requireConnection(const ConnectionPtr& cn) {
    if (!cn)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed,
                        QStringLiteral("OpenRecord"));
    return cn;
}

comlib::ComLib& comLib() {
    // gobjComLib is dereferenced unchecked, so CreateServiceComponents runs before every use.
    CreateServiceComponents();
    return *gobjComLib;
}

}  // namespace

void OpenRecord(RecordsetPtr& rs, const QString& title, const QString& statement,
                const ConnectionPtr& connection) {
    if (!rs) rs = Recordset::create();
    // An already open recordset is closed so it can be reopened.
    if (rs->isOpen()) rs->close();
    const QString sql = statement.isEmpty() ? gstrSQL : statement;
    ConnectionPtr cn = requireConnection(connection ? connection : gcnOracle);
    comLib().SQLTest(ProductName(), title, sql);
    // rs is replaced by the connection's new recordset; the one created or closed above is
    // dropped.
    rs = cn->openRecordset(sql);
    comLib().SQLTest();
}

RecordsetPtr OpenRecordByParaList(const QString& statement, const QString& title,
                                  const std::vector<Variant>& values) {
    comlib::ComLib& lib = comLib();
    // Text lengths come from gobjCommFun's ActualLen when it exists, otherwise the GBK length.
    auto actualLen = [](const QString& s) {
        return gobjCommFun ? gobjCommFun->ActualLen(s) : kv::gbkLength(s);
    };
    comlib::BoundStatement b = comlib::bindPlaceholders(statement, values, actualLen);
    // Bound to the connection the thread holds now (the host may have handed
    // over a new one since the last call).
    ConnectionPtr cn = requireConnection(gcnOracle);
    lib.SQLTest(ProductName(), title, b.trace);
    // The trace is written before this check, so a statement with unbound placeholders still shows
    // in it.
    if (b.unbound > 0)
        throw kv::Error(QStringLiteral("SQL语句的参数没有全部绑定：%1").arg(b.trace), kv::err::Database,
                        QStringLiteral("OpenRecordByPara"));
    RecordsetPtr rs = cn->openRecordset(b.sql, b.params);
    lib.SQLTest();
    return rs;
}

void ExecuteProcedure(const QString& callText, const QString& title) {
    CreateServiceComponents();
    gobjDatabase->ExecuteProcedure(callText, title);
}

int AskErrCenter(const kv::Error& e) {
    // ErrCenter reads the current error, so the error is recorded before asking.
    comlib::setCurrentError(e);
    const int answer = comLib().ErrCenter();
    // A claim whose removal failed before the question is removed now,
    // whatever the answer, before anything is tried again.
    callclaims::releaseKept();
    return answer;
}

void GiveUp(const kv::Error& e, const ErrHandling& how) {
    comlib::setCurrentError(e);
    if (how.beforeGiveUp) how.beforeGiveUp(e);
    if (how.saveErrLog) comLib().SaveErrLog();
    // Rolls back only on request, and only with an open transaction.
    if (how.rollback && gcnOracle && gcnOracle->transactionLevel() > 0) {
        try {
            gcnOracle->rollbackTrans();
        } catch (const kv::Error&) {
            // The connection is gone: nothing left to roll back.
        }
    }
}

QString SqlLiteral(const Variant& value)
{
    switch (value.type()) {
        case VarType::Empty:
        case VarType::Null:
            // Empty and Null both give NULL.
            return QStringLiteral("NULL");
        case VarType::Bool:
            return value.asBool() ? QStringLiteral("1") : QStringLiteral("0");
        case VarType::Text:
            // E.g. O'Brien becomes 'O''Brien'.
            return u'\'' + SqlText(value.asText()) + u'\'';
        case VarType::Date:
            return QStringLiteral("To_Date('%1','YYYY-MM-DD HH24:MI:SS')")
                .arg(value.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        case VarType::Array:
            throw kv::Error(QStringLiteral("数组不能作为SQL的值。"), kv::err::TypeMismatch,
                            QStringLiteral("SqlLiteral"));
        default:
            // Numbers and any other kind use the value's own text.
            return value.toText();
    }
}

QString ProcCall(const QString& name, const std::vector<Variant>& args)
{
    QStringList parts;
    parts.reserve(int(args.size()));
    for (const Variant& a : args) parts << SqlLiteral(a);
    // E.g. "p" with {1, "a"} gives p(1,'a'); no arguments give p().
    return name + u'(' + parts.join(u',') + u')';
}

QString SqlText(const QString& text) {
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return t;
}

QString SqlNumber(const QString& text) {
    // The literal is the parsed number's Variant text, not the input as written.
    const auto n = vb::parseNumber(text);
    if (!n) throw kv::Error(QStringLiteral("\"%1\"不是数值。").arg(text), kv::err::TypeMismatch);
    return Variant(*n).toText();
}

}  // namespace kv
