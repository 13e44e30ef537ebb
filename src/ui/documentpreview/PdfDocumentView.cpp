#include "ui/documentpreview/PdfDocumentView.h"

#include <QtCore/QFile>
#include <QtPdf/QPdfDocument>
#include <QtPdfWidgets/QPdfView>

namespace {
const QString kPdfErrorDomain = QStringLiteral("com.tovrin.mail.pdf");

// Whether the file's first kilobyte names a PDF version, where readers look for it: QtPdf keeps a
// block of about a kilobyte of every load that fails, so a file that is plainly no PDF (an
// attachment named or typed as one) is not handed to it.
bool startsAsPdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}
} // namespace

PdfDocumentView::PdfDocumentView(const QRectF& frame)
    : ui::View(frame) {
    document_ = new QPdfDocument(this);
    pdfView_ = new QPdfView(this);
    pdfView_->setDocument(document_);
    pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pdfView_->setContextMenuPolicy(Qt::NoContextMenu);
    pdfView_->setFrameShape(QFrame::NoFrame);
    pdfView_->show();
}

PdfDocumentView::~PdfDocumentView() {
    delete pdfView_;
    delete document_;
}

fnd::Status PdfDocumentView::loadFile(const QString& path) {
    const QPdfDocument::Error error =
        startsAsPdf(path) ? document_->load(path) : QPdfDocument::Error::InvalidFileFormat;
    if (error != QPdfDocument::Error::None || document_->pageCount() <= 0) {
        document_->close();
        return fnd::Error::withDescription(kPdfErrorDomain, static_cast<qint64>(error),
                                           QStringLiteral("The PDF document cannot be read."));
    }
    return {};
}

void PdfDocumentView::close() {
    document_->close();
}

int PdfDocumentView::pageCount() const {
    return document_->pageCount();
}

QWidget* PdfDocumentView::contentWidget() const {
    return pdfView_->viewport();
}

void PdfDocumentView::layoutSubviews() {
    pdfView_->setGeometry(QRectF(QPointF(), bounds().size()).toAlignedRect());
}
