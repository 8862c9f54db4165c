#pragma once

// The page pane of the catalogue benchmarks: keeps the last page written (shared, not copied) and does
// nothing else.

#include "pages/HtmlPane.h"

#include <QString>

class LastPagePane : public HtmlPane {
public:
    void Write(const QString& html) override { last = html; }
    void SetBodyStyle(const BodyStyle&) override {}
    int ScrollPosition() const override { return 0; }
    void SetScrollPosition(int) override {}
    void PrintPreview() override {}
    void Navigate(const QString&) override {}
    // The rows of a table of links in the last page.
    qsizetype Rows() const { return last.count(QStringLiteral("<tr>")); }

    QString last;
};
