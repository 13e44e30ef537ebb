#include "diagnostics/ui/main/EASProgressOverlay.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/StringUtils+Measurement.h"

namespace {

// The run state's views of the overlay and the toaster; touched on the main queue only.
struct ProgressViews {
    std::vector<std::shared_ptr<ui::View>> open;
    std::shared_ptr<ui::Label> toaster;
    // Counts toasters so that a closing timer only closes its own.
    quint64 toasterGeneration = 0;
};

ProgressViews& progressViews() {
    static ProgressViews views;
    return views;
}

constexpr int kOverlayWordsPerLine = 3;
constexpr int kToasterWordsPerLine = 5;
constexpr qsizetype kLongestPiece = 20;
// The background's alpha is the single-precision 0.9 of the overlay's drawing model.
constexpr double kBackgroundAlpha = static_cast<double>(0.9f);

ui::Font helvetica(double size) {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), size);
}

void bringToasterToFront(ui::Window& window) {
    ProgressViews& views = progressViews();
    if (!views.toaster)
        return;
    views.toaster->setBackgroundColor(Qt::white);
    views.toaster->setTextColor(Qt::black);
    if (views.toaster->superview() != &window)
        window.addSubview(views.toaster);
    window.bringSubviewToFront(views.toaster.get());
}

// Adds the view to the key window in front of everything but the toaster.
void openVisibleView(const std::shared_ptr<ui::View>& view) {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    if (!window)
        return;
    window->addSubview(view);
    window->bringSubviewToFront(view.get());
    bringToasterToFront(*window);
}

void addOpenProgressView(const std::shared_ptr<ui::View>& view) {
    openVisibleView(view);
    progressViews().open.push_back(view);
}

void removeAllOpenActivityViews() {
    std::vector<std::shared_ptr<ui::View>> open;
    open.swap(progressViews().open);
    for (const auto& view : open)
        view->removeFromSuperview();
}

std::shared_ptr<ui::Label> overlayLabel(const ui::Window& window, const QString& text, double y,
                                        const ui::Font& font, const QString& identifier) {
    auto label = std::make_shared<ui::Label>();
    label->setAccessibilityIdentifier(identifier);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(Qt::white);
    label->setFont(font);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setText(EASProgressOverlay::processedTextAtEveryWordCount(text, kOverlayWordsPerLine));
    label->setFrame(QRectF(0, y, 0, 0));
    label->sizeToFit();
    QRectF frame = label->frame();
    frame.moveLeft(window.bounds().center().x() - frame.width() / 2);
    label->setFrame(frame);
    return label;
}

void buildOverlay(const QString& title, const QString& subtitle) {
    removeAllOpenActivityViews();
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    if (!window)
        return;
    const QRectF bounds = window->bounds();

    auto background = std::make_shared<ui::View>(bounds);
    background->setAccessibilityIdentifier(QString::fromUtf16(EASProgressOverlay::kBackgroundIdentifier));
    background->setBackgroundColor(Qt::black);
    background->setAlpha(kBackgroundAlpha);
    addOpenProgressView(background);

    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    spinner->setAccessibilityIdentifier(QString::fromUtf16(EASProgressOverlay::kSpinnerIdentifier));
    spinner->setFrame(QRectF(0, 0, 30, 30));
    spinner->setCenter(bounds.center());
    addOpenProgressView(spinner);
    spinner->startAnimating();

    auto titleLabel = overlayLabel(*window, title, bounds.center().y() + 20, helvetica(20),
                                   QString::fromUtf16(EASProgressOverlay::kTitleIdentifier));
    addOpenProgressView(titleLabel);
    auto subtitleLabel = overlayLabel(*window, subtitle, titleLabel->frame().bottom(), helvetica(16),
                                      QString::fromUtf16(EASProgressOverlay::kSubtitleIdentifier));
    addOpenProgressView(subtitleLabel);
}

class OverlayDisplay : public EASProgressIndicator::Display {
public:
    void displayGlobalProgressIndicator(const QString& title, const QString& subtitle) override {
        EASProgressOverlay::displayGlobalProgressIndicatorWithTitle(title, subtitle);
    }
    void dismissGlobalHud() override { EASProgressOverlay::dismissGlobalHud(); }
};

} // namespace

void EASProgressOverlay::install() {
    if (!std::dynamic_pointer_cast<OverlayDisplay>(EASProgressIndicator::display()))
        EASProgressIndicator::setDisplay(std::make_shared<OverlayDisplay>());
}

void EASProgressOverlay::displayGlobalProgressIndicatorWithTitle(const QString& title,
                                                                 const QString& subtitle) {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    const QString shownTitle = bundle.localizedString(title, title);
    const QString shownSubtitle = bundle.localizedString(subtitle, subtitle);
    fnd::DispatchQueue::main()->async(
        [shownTitle, shownSubtitle] { buildOverlay(shownTitle, shownSubtitle); });
}

void EASProgressOverlay::dismissGlobalHud() {
    fnd::DispatchQueue::main()->async([] { removeAllOpenActivityViews(); });
}

void EASProgressOverlay::popToasterWithTimeout(double seconds, const QString& text) {
    const double timeout = seconds == 0 ? 3 : seconds;
    fnd::DispatchQueue::main()->async([timeout, text] {
        ProgressViews& views = progressViews();
        ui::Window* window = ui::Application::sharedApplication().keyWindow();
        if (views.toaster || !window)
            return;
        const QRectF bounds = window->bounds();
        const ui::Font font = helvetica(16);
        const QSizeF size = StringUtils::textSizeConstrainedToSize(
            processedTextAtEveryWordCount(text, kToasterWordsPerLine), QSizeF(bounds.width() - 40, 0),
            ui::LineBreakMode::WordWrap, ui::TextAlignment::Center, font.qfont());
        auto label = std::make_shared<ui::Label>(
            QRectF(0, bounds.height() - size.height() - 10, size.width(), size.height()));
        label->setAccessibilityIdentifier(QString::fromUtf16(kToasterIdentifier));
        label->setBackgroundColor(Qt::black);
        label->setFont(font);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setNumberOfLines(0);
        label->setCornerRadius(10);
        label->setCenter(QPointF(bounds.center().x(), label->center().y()));
        label->setTextColor(Qt::white);
        label->setText(text);
        views.toaster = label;
        const quint64 generation = ++views.toasterGeneration;
        bringToasterToFront(*window);
        fnd::DispatchQueue::main()->asyncAfter(timeout, [generation] {
            if (progressViews().toasterGeneration == generation)
                closeToaster();
        });
    });
}

namespace {

// The text without its loose colons. A colon between two non-blank characters is part of what it
// joins (a host and its port, an IPv6 literal, a URL's scheme, a time) and stays, as does the IPv6
// shorthand "::" beside a non-blank character ("::1", "fe80::"); a colon standing alone, ending or
// beginning a word ("Sync : Completed", "Error:") goes.
QString withoutLooseColons(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] != QLatin1Char(':')) {
            kept += text[at++];
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && text[end] == QLatin1Char(':'))
            ++end;
        const bool joinedBefore = at > 0 && !text[at - 1].isSpace();
        const bool joinedAfter = end < text.size() && !text[end].isSpace();
        const bool shorthand = end - at >= 2;
        if ((joinedBefore && joinedAfter) || (shorthand && (joinedBefore || joinedAfter)))
            kept += QStringView(text).mid(at, end - at);
        at = end;
    }
    return kept;
}

} // namespace

QString EASProgressOverlay::processedTextAtEveryWordCount(const QString& text, int wordCount) {
    const QString withoutColons = withoutLooseColons(text);
    QString result;
    int kept = 0;
    for (const QString& rawPiece : withoutColons.split(QLatin1Char(' '))) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        QString shown;
        if (piece.size() > kLongestPiece) {
            QStringList chunks;
            for (qsizetype at = 0; at < piece.size(); at += kLongestPiece)
                chunks << piece.mid(at, kLongestPiece);
            shown = chunks.join(QStringLiteral("-\n"));
        } else {
            shown = piece;
        }
        result += shown + QLatin1Char(' ');
        ++kept;
        if (wordCount > 0 && kept % wordCount == 0)
            result += QLatin1Char('\n');
    }
    return result;
}

bool EASProgressOverlay::isOpenProgressView() {
    return !progressViews().open.empty();
}

const std::vector<std::shared_ptr<ui::View>>& EASProgressOverlay::openProgressViews() {
    return progressViews().open;
}

std::shared_ptr<ui::Label> EASProgressOverlay::toasterView() {
    return progressViews().toaster;
}

void EASProgressOverlay::closeToaster() {
    ProgressViews& views = progressViews();
    if (views.toaster)
        views.toaster->removeFromSuperview();
    views.toaster.reset();
}
