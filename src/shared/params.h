#pragma once
// Insurance parameters, the operator's private settings, recordset tests,
// the first value of a query and the screen positions of windows and cells.
#include <QRect>
#include <QString>

#include "platform/core/recordset.h"

class QWidget;
class QTableView;
class QTableWidget;
namespace kv::ui {
class FlexGrid;
}

namespace kv {

// 保险参数.参数值 of a parameter for a class (0 = the current class
// gintInsure), trimmed; strDefault when it is empty or missing.
QString GetInsurePara(const QString& strName, const QString& strDefault = QString(), int intInsure = 0);

// Section of the private settings: "私有模块\" + the operator's user name in
// capitals + "\农合" (application KAVLOR).
QString PrivateSection();
QString GetPrivateSetting(const QString& strKey, const QString& strDefault = QString());
void SavePrivateSetting(const QString& strKey, const QString& strValue);

// True when there is no recordset, it is closed, or it stands at BOF or EOF.
bool IsRecEmpty(const RecordsetPtr& rs);

// First column of the first row of the query (gstrSQL when empty), trimmed;
// "" when there is no row, the value is Null or the query fails.
QString GetSQLValue(const QString& strSQL);

// A window's rectangle in twips, screen coordinates.
struct TwipsRect {
    long Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TwipsRect&) const = default;
};
TwipsRect GetCtlRect(QWidget* window);
// The pixel rectangle (right and bottom exclusive) in twips at the given
// twips per pixel, rounded halves to even.
TwipsRect PixelsToTwips(const QRect& pixels, double twipsPerPixelX, double twipsPerPixelY);

// The screen point in twips of the lower left corner of the grid's current
// cell: the cell's position in twips plus 15 twips per pixel of the grid's
// screen origin.
void GetCellPos(float& sngX, float& sngY, QTableView* grd);
// The same for a flex grid: its screen origin (15 twips to a pixel) plus
// CellLeft, respectively CellTop plus CellHeight of its current cell.
void GetCellPos(float& sngX, float& sngY, ui::FlexGrid* grd);

// Paints rows 1 to the last of the grid alternately white (odd rows) and
// lngColor (an OLE colour, 0x00BBGGRR; even rows); row 0 is left as it is.
// Afterwards the last row is current with the whole row selected.
void SetGridColor(QTableWidget* msh, long lngColor);
// The same for a flex grid.  A system colour (top bit set, as the settings
// keep the light 3D colour -2147483626) paints in the palette's colour.
// The grid's cell events are not raised while it paints.
void SetGridColor(ui::FlexGrid* msh, long lngColor);

}  // namespace kv
