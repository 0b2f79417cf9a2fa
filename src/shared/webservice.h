#pragma once
// The rural scheme's web-service business call and its request document.
//
// gobjSoapClient is the client every web-service caller uses.  The component
// never creates or connects one: a host (or a test) that wants the service
// reachable configures a client (kv::soap::HttpClient with the service
// address, the insurance parameter 服务器地址) and hands it in for its
// thread: SetSoapClient here, or from outside the component library its
// exported entry kvSetWebServiceClient (docs/rural.md).  While it is empty
// every business call fails (see ExecuteBusiness).
#include "platform/soap/client.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <functional>
#include <vector>

namespace kv {

namespace journal {
struct Intent;
}

extern thread_local soap::ClientPtr gobjSoapClient;

// Hands the calling thread's client in; an empty pointer clears it.  The
// client handed in replaces the one before; other threads keep theirs.
void SetSoapClient(soap::ClientPtr client);

// Told when the settings window has saved an insurance class's service
// address (服务器地址), so that a host can hand in a client for the new
// address.  One listener per thread; an empty function removes it.
using ServiceAddressListener = std::function<void(int intInsure, const QString& address)>;
void SetServiceAddressListener(ServiceAddressListener listener);
void NotifyServiceAddressSaved(int intInsure, const QString& address);

// The request document (业务请求XML):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <params>
//          <name>value</name>                  single form: first row only
//     <list>                                    list form: one bean per
//        <bean>                                 non-blank row
//          <name>value</name>
//         </bean>
//     </list>
//   </params>
// Lines end with CR LF except the last.  strNames: names joined by "^";
// strRows: rows joined by "|", values of a row joined by "^"; values beyond
// the names are ignored.  Values are escaped (& < > " ') so that no value can
// change the document, and characters XML cannot carry are dropped; names
// are written as given.  A row with fewer values than names, an empty rows
// text in the single form or more than 32767 names or rows shows the error
// in a message box and gives "".
QString MakeXML(const QString& strNames, const QString& strRows, bool blnList);

// Business `intCode` through ncmsAction("v1.03", gstr医院编码, gstr医院编码,
// gstr区域代码, intCode, strInput) on gobjSoapClient.
//
// Writes four entries to the day's business log: "执行业务:<code>  <name>",
// "入参:" CR LF request, "返回数据:" CR LF reply, "业务完成:" and 48 dashes.
// strOutput receives the reply as the DOM serialises it; *objXML, when
// given, is replaced by the reply document.  Returns false when the first
// "status" element of the reply reads "FALSE" in any letter case, else true.
//
// Raises kv::Error after the first two log entries (strOutput and *objXML
// unchanged) when gobjSoapClient is empty (error 91), when the call fails
// (the client's error), when the reply is Null (94), is not XML or holds no
// "status" element (91).
bool ExecuteBusiness(short intCode, const QString& strInput, QString& strOutput,
                     const QString& strName, QDomDocument* objXML = nullptr);

// The trace of a web-service call that raised `e`: closed as not sent
// ("未发送", the intent's id cleared so that a retry traces anew) when the
// call provably never reached the service (no connection was made,
// soap::provesNotSent), else its reply line names the error: the service
// may have acted on it.  Never raises.
void TraceServiceFailure(journal::Intent& intent, const Error& e);

// Whether this thread's last call through gobjSoapClient wrote its request
// out more than once (Qt's resend of a POST whose answer was lost, a retry
// inside the call): its answer may be the resend's, while the service acted
// on the first (soap::Exchange).
bool LastCallResent();

// The trace of a call the service refused (a SOAP fault, a status "false",
// an answer without 成功): completed as "拒绝：<why>", true then.  Unless
// the request went out more than once (LastCallResent): the first may have
// done what the resend is refused for (a removal answered "没有相关明细"),
// so the refusal proves nothing; the reply line names it and the entry
// stays open, false then.  Never raises.
bool TraceRefusal(journal::Intent& intent, const QString& why);
// The words added to a refusal of a resent request that left its outcome
// open.
extern const QString kResentRefusal;

// The "//name" lookup: the first element named `name` below `root` (or
// `root` itself), in document order; a null element when there is none.
QDomElement SelectSingleElement(const QDomNode& root, const QString& name);
// Every element named `name` below `root` (or `root` itself), in document order.
std::vector<QDomElement> SelectElements(const QDomNode& root, const QString& name);
// A relative child path such as "zuvo/list/bean/status": from `context`
// (the document, or an element) the children named by the first step, their
// children named by the next, and so on; every match in document order.
std::vector<QDomElement> SelectPath(const QDomNode& context, const QString& path);
// The text of SelectSingleElement, surrounding white space removed; "" when absent.
QString SelectText(const QDomNode& root, const QString& name);

}  // namespace kv
