/*
 * Runs the correction dialogs' own statements on the thread's connection. OpenRecordByParaLocal
 * binds the [n] markers to parameters and opens a recordset. ExecuteProcedure splits a
 * "name(args)" text into typed parameters, keeps them in procParams_ and calls the procedure by
 * name; when any argument has a form it does not recognise, it runs the whole text unchanged
 * instead. Both bracket the database call with SQLTest: first with product, caption and statement,
 * then with no arguments once the call returns. Connection errors are not caught here.
 */
#include "correctioncommands.h"

#include "platform/comlib/comlib.h"
#include "platform/core/gbk.h"
#include "platform/core/vb.h"
#include "shared/globals.h"

namespace kv::correction {

namespace {

// Returns gcnOracle as it stands at the call, so each statement runs on whatever connection the
// thread holds then; throws ObjectClosed when there is none.
ConnectionPtr currentConnection(const char* source) {
    if (!gcnOracle)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed, QString::fromUtf8(source));
    return gcnOracle;
}

// Calls CreateServiceComponents before dereferencing gobjComLib, so the trace object exists before
// any SQLTest.
comlib::ComLib& comLib() {
    CreateServiceComponents();
    return *gobjComLib;
}

// Numeric parameters are declared with size 30; a null is the same numeric type with size 0.
Parameter numberParameter(const QString& name, const Variant& value) {
    return {name, ado::adVarNumeric, 30, value};
}

Parameter nullParameter(const QString& name) {
    return {name, ado::adVarNumeric, 0, Variant::null()};
}

}  // namespace

// Example: a 50-byte text gets size 200, a 500-byte text gets 500, and 32,768 bytes throws
// Overflow.
int textParameterSize(const QString& text) {
    const int bytes = kv::gbkLength(text);
    if (bytes > 32767)
        throw kv::Error(QStringLiteral("溢出"), kv::err::Overflow, QStringLiteral("ExecuteProcedure"));
    return bytes < 200 ? 200 : bytes;
}

RecordsetPtr CorrectionCommands::OpenRecordByParaLocal(const QString& sql, const QString& title,
                                                       const std::vector<Variant>& values) {
    comlib::BoundStatement b = comlib::bindPlaceholders(sql, values, textParameterSize);
    ConnectionPtr cn = currentConnection("OpenRecordByParaLocal");
    comlib::ComLib& lib = comLib();
    lib.SQLTest(ProductName(), title, b.trace);
    // The statement is traced before this check, so a statement with unbound markers still shows
    // in the trace before the error, and the closing SQLTest is not reached.
    if (b.unbound > 0)
        throw kv::Error(QStringLiteral("SQL语句的参数没有全部绑定：%1").arg(b.trace), kv::err::Database,
                        QStringLiteral("OpenRecordByParaLocal"));
    RecordsetPtr rs = cn->openRecordset(b.sql, b.params);
    lib.SQLTest();
    return rs;
}

void CorrectionCommands::ExecuteProcedure(const QString& strSQL, const QString& strFormCaption) {
    const QString trimmed = vb::Trim(strSQL);
    auto directRun = [&] {
        ConnectionPtr cn = currentConnection("ExecuteProcedure");
        comlib::ComLib& lib = comLib();
        lib.SQLTest(ProductName(), strFormCaption, strSQL);
        cn->executeProcedure(strSQL);
        lib.SQLTest();
    };
    // A trimmed text that does not end in ')' is run as is, with no parameter splitting.
    if (!trimmed.endsWith(u')')) return directRun();

    procParams_.clear();
    const int open = trimmed.indexOf(u'(');
    if (open < 0)
        throw kv::Error(QStringLiteral("无效的过程调用或参数"), kv::err::InvalidProcedureCall,
                        QStringLiteral("ExecuteProcedure"));
    const QString name = vb::Trim(trimmed.left(open));
    // The trailing comma lets the comma branch close the last argument too; e.g. "p(1,'a')" gives
    // args "1,'a',".
    const QString args = vb::Trim(trimmed.mid(open + 1).chopped(1)) + u',';

    std::optional<QDateTime> serverTime;
    bool inQuote = false;
    int depth = 0;
    QString current;
    for (QChar c : args) {
        // The quote toggles before the depth checks, so parentheses and commas inside a quoted
        // text never count; a doubled '' toggles twice and leaves the state as it was.
        if (c == u'\'') inQuote = !inQuote;
        if (!inQuote && c == u'(') ++depth;
        if (!inQuote && c == u')') --depth;
        // Only a comma outside quotes at depth 0 ends an argument; To_Date('x','y') stays one
        // argument because its comma is at depth 1.
        if (c != u',' || inQuote || depth != 0) {
            current += c;
            continue;
        }
        const QString arg = vb::Trim(current);
        const QString upper = arg.toUpper();
        // Names follow position: PAR0 for the first argument, PAR1 for the next.
        const QString parName = QStringLiteral("PAR%1").arg(procParams_.size());
        current.clear();
        // Numbers are tried first, so an unquoted 5 becomes numeric while '5' stays text.
        if (auto n = vb::parseNumber(arg)) {
            procParams_.push_back(numberParameter(parName, Variant(*n)));
        } else if (arg.size() >= 2 && arg.startsWith(u'\'') && arg.endsWith(u'\'')) {
            QString text = arg.mid(1, arg.size() - 2);
            text.replace(QStringLiteral("''"), QStringLiteral("'"));
            procParams_.push_back({parName, ado::adVarChar, textParameterSize(text), Variant(text)});
        } else if (vb::Like(upper, QStringLiteral("TO_DATE('*','*')"))) {
            const int from = arg.indexOf(u'(') + 1;
            const int comma = arg.indexOf(u',', from);
            const QString quoted = vb::Trim(arg.mid(from, comma - from));
            const QString dateText = quoted.size() >= 2 ? quoted.mid(1, quoted.size() - 2) : QString();
            if (dateText.isEmpty()) {
                procParams_.push_back(nullParameter(parName));
            } else if (auto d = vb::parseDate(dateText)) {
                procParams_.push_back({parName, ado::adDBTimeStamp, 0, Variant(*d)});
            } else {
                // An unparseable date drops the split and runs the whole text directly;
                // procParams_ keeps the parameters gathered up to this point.
                return directRun();
            }
        } else if (upper == QStringLiteral("SYSDATE")) {
            // Server time is fetched at most once per call, so several SYSDATE arguments share one
            // value.
            if (!serverTime) {
                CreateServiceComponents();
                serverTime = gobjDatabase->Currentdate();
            }
            procParams_.push_back({parName, ado::adDBTimeStamp, 0, Variant(*serverTime)});
        } else if (upper == QStringLiteral("NULL")) {
            procParams_.push_back(nullParameter(parName));
        } else {
            // Any other argument form, such as a column or an expression, makes the whole text run
            // directly.
            return directRun();
        }
    }
    // An unclosed quote or parenthesis leaves text that no argument took:
    // the text is not a call this routine can split.
    if (!current.isEmpty()) return directRun();

    // Reached only when every argument was converted and nothing is left open.
    ConnectionPtr cn = currentConnection("ExecuteProcedure");
    comlib::ComLib& lib = comLib();
    lib.SQLTest(ProductName(), strFormCaption, strSQL);
    cn->executeStoredProcedure(name, procParams_);
    lib.SQLTest();
}

}  // namespace kv::correction
