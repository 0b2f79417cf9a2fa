/*
 * Small helpers shared by the insurance interface. They read 保险参数 values and the first value of a
 * query, keep per-operator registry settings and test recordsets for emptiness. They also convert
 * window and grid-cell positions from pixels to twips and colour grid rows alternately. They share
 * no state beyond globals such as gintInsure and gUserInfo.
 */
#include "params.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <cmath>

#include "database.h"
#include "globals.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/settings/registry.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/olecolor.h"
#include "platform/ui/workinprogress.h"
#include <QSignalBlocker>

namespace kv {

QString GetInsurePara(const QString& strName, const QString& strDefault, int intInsure) {
    // A class of 0 stands for the current class in gintInsure. The name is escaped with SqlText
    // before it is put into the statement text.
    const int cls = intInsure == 0 ? gintInsure : intInsure;
    const QString sql = QStringLiteral("select 参数值 from 保险参数 where 险类=") + QString::number(cls) +
                        QStringLiteral(" and 参数名='") + SqlText(strName) + QStringLiteral("'");
    const QString value = GetSQLValue(sql);
    // A missing row, a Null or all-blank value and a failed query all come back empty from
    // GetSQLValue, so each gives strDefault.
    return value.isEmpty() ? strDefault : value;
}

QString PrivateSection() {
    // The user name is upper-cased, so the same section is used whatever case the operator logs in
    // with.
    return QStringLiteral("私有模块\\") + gUserInfo.用户名.toUpper() + QStringLiteral("\\农合");
}

QString GetPrivateSetting(const QString& strKey, const QString& strDefault) {
    return registry::GetSetting(QStringLiteral("KAVLOR"), PrivateSection(), strKey, strDefault);
}

void SavePrivateSetting(const QString& strKey, const QString& strValue) {
    registry::SaveSetting(QStringLiteral("KAVLOR"), PrivateSection(), strKey, strValue);
}

bool IsRecEmpty(const RecordsetPtr& rs) {
    if (!rs) return true;
    if (rs->state() == ado::adStateClosed) return true;
    // count stays -1 when recordCount itself throws, and the handler then reports not empty. A
    // failure after the count was read falls back to count < 1.
    long count = -1;
    try {
        count = rs->recordCount();
        return rs->bof() || rs->eof();
    } catch (const kv::Error&) {
        return count >= 0 ? count < 1 : false;
    }
}

QString GetSQLValue(const QString& strSQL) {
    try {
        RecordsetPtr rs;
        OpenRecord(rs, QStringLiteral("得到SQL返回的第一行,第一列的数据"), strSQL);
        // Emptiness is tested on a clone; the original is then moved to its first row before
        // column 0 is read.
        RecordsetPtr copy = rs->clone();
        if (IsRecEmpty(copy)) return QString();
        rs->moveFirst();
        const Variant& v = rs->value(0);
        if (v.isNull()) return QString();
        return vb::Trim(v.toText());
    } catch (const kv::Error&) {
        return QString();
    }
}

namespace {
long roundHalfEven(double v) {
    // Under the default rounding mode, std::nearbyint sends 2.5 to 2 and 3.5 to 4.
    return long(std::nearbyint(v));  // default rounding mode: to nearest, ties to even
}
}  // namespace

TwipsRect PixelsToTwips(const QRect& pixels, double tppX, double tppY) {
    TwipsRect r;
    r.Left = roundHalfEven(pixels.left() * tppX);
    // Right is left plus width and bottom is top plus height, so both are exclusive. A
    // 100-pixel-wide window at x = 10 and 15 twips per pixel gives Left 150 and Right 1650.
    r.Right = roundHalfEven((pixels.left() + pixels.width()) * tppX);
    r.Top = roundHalfEven(pixels.top() * tppY);
    r.Bottom = roundHalfEven((pixels.top() + pixels.height()) * tppY);
    return r;
}

TwipsRect GetCtlRect(QWidget* window) {
    if (!window)
        throw kv::Error(QStringLiteral("窗口不存在。"), kv::err::InvalidProcedureCall,
                        QStringLiteral("GetCtlRect"));
    QRect px = window->frameGeometry();
    // A child widget's frame is given relative to its parent, so its top-left is mapped to screen
    // coordinates; a top-level window's frame already is.
    if (window->parentWidget() && !window->isWindow())
        px.moveTopLeft(window->parentWidget()->mapToGlobal(window->pos()));
    // A zero or negative logical DPI falls back to 96, which gives 15 twips per pixel.
    const double dpiX = window->logicalDpiX() > 0 ? window->logicalDpiX() : 96.0;
    const double dpiY = window->logicalDpiY() > 0 ? window->logicalDpiY() : 96.0;
    return PixelsToTwips(px, 1440.0 / dpiX, 1440.0 / dpiY);
}

void GetCellPos(float& sngX, float& sngY, QTableView* grd) {
    if (!grd)
        throw kv::Error(QStringLiteral("表格不存在。"), kv::err::InvalidProcedureCall,
                        QStringLiteral("GetCellPos"));
    const QPoint origin = grd->mapToGlobal(QPoint(0, 0));
    const QModelIndex cur = grd->currentIndex();
    const int row = cur.isValid() ? cur.row() : 0;
    const int col = cur.isValid() ? cur.column() : 0;
    const double tppX = 1440.0 / (grd->logicalDpiX() > 0 ? grd->logicalDpiX() : 96);
    const double tppY = 1440.0 / (grd->logicalDpiY() > 0 ? grd->logicalDpiY() : 96);
    // The cell relative to the grid's client area (headers included).
    const int vx = grd->viewport()->mapTo(grd, QPoint(0, 0)).x();
    const int vy = grd->viewport()->mapTo(grd, QPoint(0, 0)).y();
    const double cellLeft = (vx + grd->columnViewportPosition(col)) * tppX;
    const double cellTop = (vy + grd->rowViewportPosition(row)) * tppY;
    const double cellHeight = grd->rowHeight(row) * tppY;
    // The screen origin is scaled by a fixed 15 twips per pixel, while the cell offsets use the
    // grid's own DPI. Adding the row height moves the point to the cell's bottom edge.
    sngX = float(cellLeft + origin.x() * 15.0);
    sngY = float(cellTop + origin.y() * 15.0 + cellHeight);
}

void GetCellPos(float& sngX, float& sngY, ui::FlexGrid* grd) {
    if (!grd)
        throw kv::Error(QStringLiteral("表格不存在。"), kv::err::InvalidProcedureCall,
                        QStringLiteral("GetCellPos"));
    const QPoint origin = grd->mapToGlobal(QPoint(0, 0));
    sngX = float(origin.x() * 15.0 + grd->CellLeft());
    sngY = float(origin.y() * 15.0 + grd->CellTop() + grd->CellHeight());
}

void SetGridColor(QTableWidget* msh, long lngColor) {
    if (!msh)
        throw kv::Error(QStringLiteral("表格不存在。"), kv::err::InvalidProcedureCall,
                        QStringLiteral("SetGridColor"));
    // An OLE colour keeps red in the low byte: 0x00FFE0C0 gives red 0xC0, green 0xE0 and blue
    // 0xFF.
    const QColor even(int(lngColor & 0xFF), int((lngColor >> 8) & 0xFF), int((lngColor >> 16) & 0xFF));
    const QColor white(255, 255, 255);
    // The walk is work: the grid's window stays and no input acts while the
    // rows take their colours.
    const ui::WorkInProgress work(msh);
    // Updates stay off during the walk, so the grid repaints once when they are switched back on.
    msh->setUpdatesEnabled(false);
    const int rows = msh->rowCount();
    const int cols = msh->columnCount();
    for (int i = 1; i < rows; ++i) {
        ui::WorkInProgress::letEventsRun();
        for (int c = 0; c < cols; ++c) {
            QTableWidgetItem* item = msh->item(i, c);
            // An empty cell gets an item created for it so that it can carry a background.
            if (!item) {
                item = new QTableWidgetItem;
                msh->setItem(i, c, item);
            }
            item->setBackground(i % 2 == 1 ? white : even);
        }
    }
    // The current cell moves once, to the last row, selected across.
    if (rows > 1 && cols > 0) {
        msh->setCurrentCell(rows - 1, 0);
        msh->clearSelection();
        msh->setRangeSelected(QTableWidgetSelectionRange(rows - 1, 0, rows - 1, cols - 1), true);
    }
    msh->setUpdatesEnabled(true);
}

void SetGridColor(ui::FlexGrid* msh, long lngColor) {
    if (!msh)
        throw kv::Error(QStringLiteral("表格不存在。"), kv::err::InvalidProcedureCall,
                        QStringLiteral("SetGridColor"));
    // The colour goes through OleColor, so a system colour is resolved before it is painted.
    const int even = ui::OleValue(ui::OleColor(std::int32_t(lngColor)));
    const int white = 0xFFFFFF;
    // Signals stay blocked until the function returns, including any raised by setRow and setCol
    // below.
    const QSignalBlocker quiet(msh);
    const ui::WorkInProgress work(msh);
    msh->setRedraw(false);
    const int rows = msh->Rows();
    const int cols = msh->Cols();
    // Repeat fill is on while the rows are painted and is set back to single fill before redrawing
    // resumes.
    msh->setFillStyle(ui::flexFillRepeat);
    // Each row takes its colour directly; the current cell moves once, to
    // where a walk that selected row after row would leave it: the last
    // row, selected across.
    for (int i = 1; i < rows && cols > 0; ++i) {
        ui::WorkInProgress::letEventsRun();
        msh->setRowBackColor(i, i % 2 == 1 ? white : even);
    }
    if (rows > 1 && cols > 0) {
        msh->setRow(rows - 1);
        msh->setCol(0);
        msh->setColSel(cols - 1);
    }
    msh->setFillStyle(ui::flexFillSingle);
    msh->setRedraw(true);
}

}  // namespace kv
