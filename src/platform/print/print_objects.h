#pragma once
// The print objects the windows fill for one output and hand to the print
// component (PrintMode): a grid (kvPrint1Grd), several grids under one title
// (kvPrintGrds) or a list view (kvPrintLvw), with a title and rows of text
// under the title and below the body.
//
//   kv::print::kvPrint1Grd obj;
//   obj.Title.Text = "医保帐户清单";
//   obj.Title.Font.name = "楷体_GB2312"; obj.Title.Font.size = 18; obj.Title.Font.Bold = true;
//   kv::print::kvTabAppRow row;
//   row.Add("打印人：张三"); row.Add("打印日期：2026年12月14日");  // side by side
//   obj.BelowAppRows.Add(row);
//   obj.Body = msh帐户_S;
//   int mode = gobjPrintMode->kvPrintAsk(obj);         // 0 cancel, 1 print, 2 preview, 3 Excel
//   if (mode) gobjPrintMode->kvPrintOrView1Grd(obj, mode);
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <vector>

#include "platform/ui/flexgrid.h"

namespace kv::print {

struct kvPrintFont {
    QString name = QStringLiteral("宋体");
    double size = 9;
    bool Bold = false;
};

struct kvPrintTitle {
    QString Text;
    kvPrintFont Font{QStringLiteral("宋体"), 16, true};
};

// One appendix row: its texts stand side by side across the page.
class kvTabAppRow {
public:
    void Add(const QString& text) { cells_ << text; }
    const QStringList& cells() const { return cells_; }

private:
    QStringList cells_;
};

// The rows under the title or below the body.
class kvAppRows {
public:
    void Add(const kvTabAppRow& row) { rows_.push_back(row); }
    int Count() const { return int(rows_.size()); }
    const std::vector<kvTabAppRow>& rows() const { return rows_; }

private:
    std::vector<kvTabAppRow> rows_;
};

// Lines of a list print: each Add is one line of one text.
class kvAppItems {
public:
    void Add(const QString& text) { lines_ << text; }
    int Count() const { return int(lines_.size()); }
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

// The grids of a multi-grid print, printed in order.
class kvGrids {
public:
    void Add(ui::FlexGrid* grid) { grids_.push_back(grid); }
    int Count() const { return int(grids_.size()); }
    const std::vector<QPointer<ui::FlexGrid>>& grids() const { return grids_; }

private:
    std::vector<QPointer<ui::FlexGrid>> grids_;
};

// "kv9PrintMode.kvPrint1Grd": one grid printed as shown.
struct kvPrint1Grd {
    kvPrintTitle Title;
    kvAppRows UnderAppRows;
    kvAppRows BelowAppRows;
    QPointer<ui::FlexGrid> Body;
};

// "kv9PrintMode.kvPrintGrds": several grids under one title.
struct kvPrintGrds {
    kvPrintTitle Title;
    kvAppRows UnderAppRows;
    kvAppRows BelowAppRows;
    kvGrids Grds;
};

// "kv9PrintMode.kvPrintLvw": a list view (its columns as shown).
struct kvPrintLvw {
    struct LvwBody {
        QPointer<QTreeView> objData;
    };
    kvPrintTitle Title;
    LvwBody Body;
    kvAppItems UnderAppItems;
    kvAppItems BelowAppItems;
};

}  // namespace kv::print
