#pragma once
// Shared set-up of the print tests: a settings store and an output folder of
// their own, a scripted message service, an opener that records, and grids
// and documents to print.
#include "platform/print/output_log.h"
#include "platform/print/printmode.h"
#include "platform/ui/flexgrid.h"
#include "support/test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kv::test {

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override {
        print::setOutputFolder(out.path());
        print::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        print::outputLog().clear();
    }
    void TearDown() override { print::setOpener({}); }

    // A grid of `rows` data rows: headings 列0…, cells "r<row>c<col>".
    std::unique_ptr<ui::FlexGrid> makeGrid(int rows, int cols, const QString& prefix = QStringLiteral("列")) {
        auto g = std::make_unique<ui::FlexGrid>();
        g->setFixedCols(0);
        g->setCols(cols);
        g->setRows(rows + 1);
        g->setRedraw(false);
        for (int c = 0; c < cols; ++c) {
            g->setTextMatrix(0, c, prefix + QString::number(c));
            g->setColWidth(c, 1200);
            for (int r = 1; r <= rows; ++r) g->setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        g->setRedraw(true);
        return g;
    }

    // Pages of a PDF file (its page objects).
    static int pdfPages(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QString text = QString::fromLatin1(f.readAll());
        return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir out;
    QStringList opened;
};

}  // namespace kv::test
