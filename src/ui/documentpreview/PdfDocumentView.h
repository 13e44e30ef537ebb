// A PDF drawn by QtPdf inside a view: pages one under another, fitted to the width. QtPdf runs no
// scripts of the document, follows none of its links and offers neither saving nor printing.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/View.h"

class QPdfDocument;
class QPdfView;

class PdfDocumentView : public ui::View {
public:
    explicit PdfDocumentView(const QRectF& frame = {});
    ~PdfDocumentView() override;

    // Loads the file: an error for a file QtPdf cannot read (damaged, or locked by a password).
    fnd::Status loadFile(const QString& path);
    void close();
    int pageCount() const;
    // Where the pages are drawn (touches land there).
    QWidget* contentWidget() const;
    void layoutSubviews() override;

private:
    QPdfDocument* document_ = nullptr;
    QPdfView* pdfView_ = nullptr;
};
