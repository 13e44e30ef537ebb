/*
 * Builds a grouped table of four or five sections from one rights licence and hands the two
 * actions the user can take to callbacks. The constructor turns the expiry and the owner into
 * strings once, while the description, the rights and the section count are read from the licence
 * whenever the table asks. The table methods share one set of section numbers, so counts, cells,
 * heights, titles and taps have to agree on them. A null licence is accepted and reads as an empty
 * owner, no expiration, an empty description and nothing allowed. When the text size changes,
 * scaleDynamicType recomputes the heights and reloads the table.
 */
#include "ui/security/IRMPolicyDetailsViewController.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "store/RightsManagementLicense.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "util/DateParser.h"

#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <cmath>

namespace {

// These are the table's section indexes, so they run from 0 without gaps. The removal section has
// to stay last: it is left out by counting one section fewer, which would cut off a different
// section if the order changed.
constexpr qsizetype kDescriptionSection = 0;
constexpr qsizetype kOwnerSection = 1;
constexpr qsizetype kExpirySection = 2;
constexpr qsizetype kRightsSection = 3;
constexpr qsizetype kRemoveSection = 4;
constexpr double kPolicyHeaderHeight = 32;
constexpr double kImageSide = 22;

QString policyText(const char* key) {
    return fnd::localized(QString::fromUtf8(key));
}

// Keeps the header in proportion to the row height, with 44 as the row height that gives exactly
// 32 points. A row height of 66 gives 32 * 66 / 44 = 48.
double policyHeaderHeight() {
    return kPolicyHeaderHeight * FontDynamicType::defaultScaledRowHeight() / 44.0;
}

// The allowed (a tick on the action colour) and the not-allowed (a bar on grey) images.
ui::Image rightImage(bool allowed) {
    // Two pixels to the point make a bitmap of 44 by 44 for a 22 point image. The painter is
    // scaled by the same factor, so the coordinates below are in points, and ui::Image is given
    // that factor as well.
    const double scale = 2;
    QImage image(int(kImageSide * scale), int(kImageSide * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the corners around the disc would
    // show whatever was in memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(allowed ? ColorUtils::AppPrimaryActionColor() : QColor(0xBB, 0xBB, 0xBB));
    // The disc is inset by one point on each side, which leaves its smoothed edge room inside the
    // bitmap.
    painter.drawEllipse(QRectF(1, 1, kImageSide - 2, kImageSide - 2));
    QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    if (allowed)
        painter.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(9.5, 14.5), QPointF(15.5, 7.5)}));
    else
        painter.drawLine(QPointF(7, 11), QPointF(15, 11));
    // Drawing has to end before the image is passed on, because until then the painter is still
    // attached to it.
    painter.end();
    return ui::Image(image, scale);
}

// Pairs a row's name, which is also the key for its translation, with the licence getter that
// decides the row. A getter used here must be const, take no arguments and return bool.
struct Right {
    const char* name;
    bool (RightsManagementLicense::*flag)() const;
};

// The order here is the order of the rows. The row count and the choice of the last row, which has
// no separator, both come from the array's size, so an action can be added or removed in this one
// place.
const Right kRights[] = {
    {"Reply", &RightsManagementLicense::replyAllowedValue},
    {"Reply All", &RightsManagementLicense::replyAllAllowedValue},
    {"Forward", &RightsManagementLicense::forwardAllowedValue},
    {"Edit Content", &RightsManagementLicense::editAllowedValue},
    {"Modify Recipients", &RightsManagementLicense::modifyRecipientsAllowedValue},
    {"Copy Content", &RightsManagementLicense::extractAllowedValue},
    {"Print", &RightsManagementLicense::printAllowedValue},
    {"Send to Other Apps", &RightsManagementLicense::programmaticAccessAllowedValue},
};

} // namespace

// ---- IRMPolicyCell ----

IRMPolicyCell::IRMPolicyCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    textLabel()->setTextColor(ColorUtils::textLabelColor());
    // Until it is configured, a cell shows the not-allowed image, in step with allowed_ starting
    // as false.
    imageView()->setImage(rightImage(false));
    separator_ = std::make_shared<ui::View>();
    separator_->setBackgroundColor(QColor(0xDD, 0xDD, 0xDD));
    addSubview(separator_);
}

void IRMPolicyCell::configureWithDisplayName(const QString& displayName, bool isAllowed) {
    allowed_ = isAllowed;
    textLabel()->setText(displayName);
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    // The image itself, not the highlighted state: the cell's own highlighting resets that.
    imageView()->setImage(rightImage(isAllowed));
}

void IRMPolicyCell::hideSeparator(bool hide) {
    separator_->setHidden(hide);
}

bool IRMPolicyCell::isSeparatorHidden() const {
    return separator_->isHidden();
}

// The base layout runs first because its frames are then adjusted; run later, it could overwrite
// them. In a cell 320 points wide and 44 high, with a content view of the same height, the image
// lands at (16, 11), and the text starts at 22 + 16 + 8 = 46 and is 320 - 46 - 16 = 258 wide. The
// text keeps the vertical position and height the base gave it. The lower limit of 0 stops very
// narrow cells from producing negative widths.
void IRMPolicyCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    QRectF image = imageView()->frame();
    image.setSize(QSizeF(kImageSide, kImageSide));
    image.moveTo(16, (contentView()->bounds().height() - kImageSide) / 2);
    imageView()->setFrame(image);
    QRectF text = textLabel()->frame();
    const double x = kImageSide + 16 + 8;
    text.setWidth(std::max(0.0, bounds().width() - x - 16));
    text.moveLeft(x);
    textLabel()->setFrame(text);
    separator_->setFrame(QRectF(16, bounds().height() - 0.5, std::max(0.0, bounds().width() - 32), 0.5));
}

// ---- IRMDetailsViewHeaderCell ----

IRMDetailsViewHeaderCell::IRMDetailsViewHeaderCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    descriptionLabel_ = std::make_shared<ui::Label>();
    descriptionLabel_->setFont(descriptionLabelFont());
    descriptionLabel_->setTextColor(ColorUtils::irmIndicatorViewMessageTextColor());
    descriptionLabel_->setBackgroundColor(Qt::transparent);
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setTextAlignment(ui::TextAlignment::Left);
    contentView()->addSubview(descriptionLabel_);
}

// The font is fetched again with each text so that a changed text size is picked up. A new layout
// is requested because the label's height depends on both.
void IRMDetailsViewHeaderCell::setDescriptionLabelText(const QString& text) {
    descriptionLabel_->setText(text);
    descriptionLabel_->setFont(descriptionLabelFont());
    setNeedsLayout();
}

ui::Font IRMDetailsViewHeaderCell::descriptionLabelFont() {
    return FontUtils::helveticaNeueCaption2();
}

// Static, so the table can ask for a height without having a cell. Text measured at 40.2 points is
// rounded up to 41 and gives 41 + 24 + 8 = 73, and empty text gives 32. The lower limit of 1 keeps
// the wrapping rectangle valid when the width is 32 or less.
double IRMDetailsViewHeaderCell::heightForCellWithText(const QString& text, double width) {
    const double textWidth = std::max(1.0, width - 32);
    const QRectF bounds = descriptionLabelFont().metrics().boundingRect(
        QRectF(0, 0, textWidth, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
    return std::ceil(text.isEmpty() ? 0 : bounds.height()) + 24 + 8;
}

void IRMDetailsViewHeaderCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = std::max(0.0, bounds().width() - 32);
    // Taking off the 32 points that heightForCellWithText adds leaves the bare text height, so the
    // two numbers must change together. The row's height was worked out from the table's width and
    // this one from the cell's, so they match as long as the cell is as wide as the table.
    const double height = heightForCellWithText(descriptionLabel_->text(), bounds().width()) - 32;
    descriptionLabel_->setFrame(QRectF(16, 8, width, height).toAlignedRect());
}

// ---- IRMPolicyDetailsViewController ----

IRMPolicyDetailsViewController::IRMPolicyDetailsViewController(
    std::shared_ptr<RightsManagementLicense> license, std::function<void()> removeRestrictionsCallback)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , license_(std::move(license))
    , removeRestrictionsCallback_(std::move(removeRestrictionsCallback)) {
    // The constructor parameter has already been moved from, so only license_ may be read here. No
    // licence, no date and the special no-expiry date all lead to the same text.
    const auto expiry = license_ ? license_->contentExpiryDate() : std::nullopt;
    if (!expiry || *expiry == RightsManagementLicense::noExpirationDate())
        contentExpiryDateString_ = policyText("No expiration");
    else
        contentExpiryDateString_ = DateParser::dateToDayNameAndMonthDayAndShortTimeString(expiry);
    contentOwner_ = license_ ? license_->contentOwner() : QString();
}

IRMPolicyDetailsViewController::~IRMPolicyDetailsViewController() = default;

// An owner of "a?cc=b" becomes "mailto:a%3Fcc%3Db", so the question mark cannot start a list of
// headers. Characters outside ASCII are encoded as their UTF-8 bytes, which leaves plain ASCII, so
// reading the result as Latin-1 loses nothing. An empty owner gives "mailto:" alone.
QString IRMPolicyDetailsViewController::mailToUrlForOwner(const QString& owner) {
    // Only the unreserved characters and "@" stay as they are: nothing in the owner can add headers
    // or further addresses to the URL.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(owner, "@"));
}

void IRMPolicyDetailsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(policyText("Restrictions"));
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(policyHeaderHeight());
    table->setSectionFooterHeight(0);
    // The table's own lines are turned off because IRMPolicyCell draws its own, inset on both
    // sides.
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    auto footer = std::make_shared<ui::View>();
    footer->setFrame(QRectF(0, 0, table->bounds().width(), 16));
    table->setTableFooterView(footer);
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true);
}

// The table holds these heights as plain numbers, so they are computed again before the reload,
// which then fetches the fonts anew as it fills the cells.
void IRMPolicyDetailsViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(policyHeaderHeight());
    tableView()->reloadData();
}

qsizetype IRMPolicyDetailsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return license_ && license_->exportAllowedValue() ? 5 : 4;
}

qsizetype IRMPolicyDetailsViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return section == kRightsSection ? static_cast<qsizetype>(std::size(kRights)) : 1;
}

std::shared_ptr<ui::TableViewCell>
IRMPolicyDetailsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                      const ui::IndexPath& indexPath) {
    switch (indexPath.section) {
    case kDescriptionSection: {
        // Made anew on each request and never dequeued, so nothing from an earlier text has to be
        // reset.
        auto cell = std::make_shared<IRMDetailsViewHeaderCell>(QStringLiteral("IRMDetailsViewHeaderCell"));
        cell->setDescriptionLabelText(license_ ? license_->templateDescription() : QString());
        return cell;
    }
    case kRightsSection: {
        auto reused = std::dynamic_pointer_cast<IRMPolicyCell>(
            tableView.dequeueReusableCellWithIdentifier(QStringLiteral("IRMPolicyCell")));
        auto cell = reused ? reused : std::make_shared<IRMPolicyCell>(QStringLiteral("IRMPolicyCell"));
        // The row is not checked here: it stays in range because numberOfRowsInSection returns
        // this array's size.
        const Right& right = kRights[indexPath.row];
        // Without a licence the && stops before the getter is called through a null pointer, and
        // the right shows as not allowed. The inner parentheses are needed because a call binds
        // tighter than the .* operator.
        cell->configureWithDisplayName(policyText(right.name), license_ && ((*license_).*right.flag)());
        return cell;
    }
    default:
        break;
    }
    // The owner, expiry and removal rows share one reuse identifier, so a recycled cell may come
    // from another of these sections. Each branch therefore sets text, font, colour and alignment;
    // if one were left out, the expiry date could, for instance, appear centred like the removal
    // row.
    auto cell = tableView.dequeueReusableCellWithIdentifier(QStringLiteral("UITableViewCell"));
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default,
                                                   QStringLiteral("UITableViewCell"));
    if (indexPath.section == kOwnerSection) {
        cell->textLabel()->setText(contentOwner_);
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    } else if (indexPath.section == kExpirySection) {
        cell->textLabel()->setText(contentExpiryDateString_);
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::textLabelColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    } else {
        cell->textLabel()->setText(policyText("Remove restrictions"));
        cell->textLabel()->setFont(FontUtils::helveticaNeueMediumBody());
        cell->textLabel()->setTextColor(ColorUtils::irmDetailsViewRemoveRestrictionsTextColor());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    return cell;
}

// An empty title also tells viewForHeaderInSection to supply no header view.
QString IRMPolicyDetailsViewController::titleForHeaderInSection(ui::TableView&, qsizetype section) {
    switch (section) {
    case kOwnerSection:
        return policyText("OWNER");
    case kExpirySection:
        return policyText("CONTENT EXPIRATION");
    case kRightsSection:
        return policyText("RESTRICTIONS");
    default:
        return {};
    }
}

std::optional<double>
IRMPolicyDetailsViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                        const ui::IndexPath& indexPath) {
    // This must measure the same text that cellForRowAtIndexPath puts in the cell, or the
    // description would be cut off or leave a gap.
    if (indexPath.section == kDescriptionSection)
        return IRMDetailsViewHeaderCell::heightForCellWithText(
            license_ ? license_->templateDescription() : QString(), tableView.bounds().width());
    return tableView.rowHeight();
}

std::optional<double> IRMPolicyDetailsViewController::heightForHeaderInSection(ui::TableView&,
                                                                               qsizetype section) {
    // Neither the description nor the removal section has a title, so the first header shrinks to
    // almost nothing and the other is a plain 16 point gap.
    if (section == kDescriptionSection)
        return 0.01;
    if (section == kRemoveSection)
        return 16;
    return policyHeaderHeight();
}

void IRMPolicyDetailsViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                     const ui::IndexPath& indexPath) {
    if (indexPath.section != kRightsSection)
        return;
    // With eight actions, row 7 loses its line. The other rows are set explicitly too, because a
    // recycled cell may have been the last row before.
    if (auto* rights = dynamic_cast<IRMPolicyCell*>(&cell))
        rights->hideSeparator(indexPath.row == static_cast<qsizetype>(std::size(kRights)) - 1);
}

// The owner and removal rows act as buttons, so the highlight is taken off at once; taps in other
// sections do nothing more. Without a mail handler an owner tap is only logged, and the log line
// leaves out the owner. Removal is left wholly to the callback: neither the licence nor the table
// is changed here.
void IRMPolicyDetailsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == kOwnerSection) {
        const QString url = mailToUrlForOwner(contentOwner_);
        TVN_LOG(TVNLOG_INFO, u"Writing to the content owner");
        if (mailToHandler_)
            mailToHandler_(url);
    } else if (indexPath.section == kRemoveSection && removeRestrictionsCallback_) {
        removeRestrictionsCallback_();
    }
}

std::shared_ptr<ui::View> IRMPolicyDetailsViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                 qsizetype section) {
    const QString title = titleForHeaderInSection(tableView, section);
    if (title.isEmpty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, title);
}
