#pragma once
// Uploads the unsent inpatient fee lines of one stay to the rural scheme's
// service (business 404), 30 lines per call, and marks each accepted line
// sent by its own ID (住院费用记录.是否上传 = 1).  A line's detailId at the
// scheme is its ID, the same in every upload, so a line sent again replaces
// itself there.  No transaction stands while a batch is asked about, sent
// or answered: an accepted batch's marks are written in a short unit of
// their own, and a refused batch, an unmatched item the operator does not
// want to send, or an error leaves the marks of that batch unwritten.
//
// Each batch claims the stay (stayfeeclaim.h) while its call stands and its
// marks are written: another desk's upload, clearing or test call of the
// stay is refused meanwhile, and this upload is refused, naming the stay,
// while another desk's holds it.  The claim's unit reads the batch's lines
// again: those another desk sent and marked since they were read do not go
// again.
//
// Each batch is written ahead to the business log (shared/trace/journal.h) before
// its call.  A batch whose outcome is unknown (a timeout, a dropped
// connection, an unreadable answer, a host stopped before its marks) stays
// open there, its lines unsent; it is closed once every line it carried is
// marked sent, as seen at the end of any later upload of the stay (also one
// with nothing left to send).
//
// Entry points:
//   G_UPcostwindows()            the progress window, modal without owner; it
//                                uploads the stay of glng上传病人ID /
//                                glng上传主页ID by itself and closes
//   G_UPcostrecord(病人, 主页)   the upload alone (the window loaded, hidden,
//                                never starting by itself)
//   Gfrm_UPcostrecord w; w.bln中途结帐 = true; w.rs明细 = lines;
//   w.G_UPcostrecord(病人, 主页) the lines a caller hands over
// Only one upload runs at a time on a thread: a call while one runs
// returns false at once and changes nothing.
#include "platform/ui/formbase.h"
#include <QString>

#include "platform/core/recordset.h"
#include "shared/trace/journal.h"
#include "stayfeeclaim.h"

#include <QSet>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv::ruralscheme {

// The stay the window's own start uploads; the host sets them.
extern thread_local long glng上传病人ID;
extern thread_local long glng上传主页ID;

class Gfrm_UPcostrecord : public ui::FormDialog {
public:
    explicit Gfrm_UPcostrecord(QWidget* parent = nullptr);

    // True once an upload the window started itself has ended successfully.
    bool bok = false;
    // The lines of the upload: queried by it, or handed over by a caller.
    RecordsetPtr rs明细;
    // Upload the lines of rs明细 (filtered to 是否上传=0) instead of querying.
    bool bln中途结帐 = false;

    // The upload: true when every batch was accepted or nothing was unsent.
    bool G_UPcostrecord(long lng病人ID, long lng主页id);
    // Whether the charge item has an item match of the class gintInsure;
    // when not, 项目名称 receives the item's name.
    static bool 是否对码(const QString& 细目id, QString& 项目名称);

    // Starts the upload 10 ms after the event loop runs (once).
    void armStart();
    // 上传: uploads glng上传病人ID / glng上传主页ID and closes the window.
    void startUpload();

    // Whether an upload is running on this thread (work held by a window of
    // this kind).
    static bool uploading();

    QProgressBar* ProgressBar1() const { return ProgressBar1_; }
    QLabel* Label1() const { return Label1_; }
    QTimer* Timer1() const { return Timer1_; }

private:
    void selectLines(long lng病人ID, long lng主页id, bool leaveOutRounding);
    void lineDone();
    // A fee line of a batch: its ID and its bean in the request.
    struct BatchLine {
        QString id;
        QString bean;
    };
    // Sends gstrXML, the batch of `lines`, written ahead as `intent`; false
    // when the scheme refused it (told to the operator once `claim` is let
    // go).  Raises when the outcome is unknown.
    bool sendBatch(long lng病人ID, long lng主页id, const QStringList& lines, journal::Intent& intent,
                   StayFeesClaim& claim);
    // The upload's batches, once no clearing of the stay is left open.
    bool sendLines(long lng病人ID, long lng主页id);
    // Claims the stay, sends the batch's lines still unsent and marks them
    // sent in a short unit of their own, sending them again when a clearing
    // of the stay began meanwhile.  False when the upload ends there.
    bool sendAndMark(long lng病人ID, long lng主页id, const std::vector<BatchLine>& batch);
    // The lines of `batch` not marked sent, read inside the caller's unit.
    static QSet<QString> unsentOf(long lng病人ID, long lng主页id, const std::vector<BatchLine>& batch);
    // Completes every open upload batch of the stay, in flight or not (at
    // any desk), whose lines are all marked sent: the scheme holds them,
    // whichever upload sent them.
    static void closeMarkedBatches(long lng病人ID, long lng主页id);

    QProgressBar* ProgressBar1_ = nullptr;
    QLabel* Label1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QTimer* Timer1_ = nullptr;
};

// Shows the window modally without an owner; it uploads the stay of
// glng上传病人ID / glng上传主页ID by itself and closes.  Returns its bok.
bool G_UPcostwindows();
// The upload of one stay's unsent lines on a window loaded for the call and
// never shown.
bool G_UPcostrecord(long lng病人ID, long lng主页id);

// One fee line of the request: the bean with its 21 elements, values
// escaped, lines ending CR LF.  Exposed for the tests of the layout.
QString FeeBean(const Recordset& line, const QString& detailId, const QString& 剂型, const QString& 规格);

}  // namespace kv::ruralscheme
