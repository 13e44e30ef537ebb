#include "ui/security/SMimeCertificateDetailsViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"

namespace {

const QString kCellIdentifier = QStringLiteral("CertDataCell");
// The height of the standard section header before scaling.
constexpr double kStandardHeaderHeight = 32;

void addRow(std::vector<CertificateRowData>& rows, const QString& titleKey, const QString& value) {
    if (!value.isEmpty())
        rows.push_back({fnd::localized(titleKey), value});
}

QString withCriticality(const QString& titleKey, bool critical) {
    return fnd::localized(titleKey) + fnd::localized(critical
                                                         ? QStringLiteral("SecurityDisplay_Critical")
                                                         : QStringLiteral("SecurityDisplay_NotCritical"));
}

double standardHeaderHeight() {
    return kStandardHeaderHeight * FontDynamicType::defaultScaledRowHeight() / 44.0;
}

} // namespace

SMimeCertificateDetailsViewController::SMimeCertificateDetailsViewController(
    std::shared_ptr<CertificateWrapper> certificateInfo)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , certificateInfo_(std::move(certificateInfo)) {}

SMimeCertificateDetailsViewController::~SMimeCertificateDetailsViewController() = default;

void SMimeCertificateDetailsViewController::loadCertDetails(const CertificateWrapper& certificate) {
    sections_.clear();
    sectionTitles_.clear();
    auto addSection = [this](const QString& titleKey, std::vector<CertificateRowData> rows) {
        if (rows.empty())
            return;
        sections_.push_back(std::move(rows));
        sectionTitles_.append(fnd::localized(titleKey));
    };
    std::vector<CertificateRowData> subject;
    addRow(subject, QStringLiteral("SecurityDisplay_CommonName"), certificate.subjectCommonName());
    addRow(subject, QStringLiteral("SecurityDisplay_Country"), certificate.subjectCountryName());
    addRow(subject, QStringLiteral("SecurityDisplay_EmailAddress"), certificate.subjectEmailAddress());
    addSection(QStringLiteral("SUBJECT NAME"), std::move(subject));

    std::vector<CertificateRowData> issuer;
    addRow(issuer, QStringLiteral("SecurityDisplay_CommonName"), certificate.issuerCommonName());
    addRow(issuer, QStringLiteral("SecurityDisplay_Country"), certificate.issuerCountryName());
    addRow(issuer, QStringLiteral("SecurityDisplay_EmailAddress"), certificate.issuerEmailAddress());
    addSection(QStringLiteral("ISSUER NAME"), std::move(issuer));

    std::vector<CertificateRowData> details;
    addRow(details, QStringLiteral("SecurityDisplay_PublicKeyAlgorithm"), certificate.publicKeyAlgorithm());
    addRow(details, QStringLiteral("SecurityDisplay_SerialNumber"), certificate.serialNumber());
    addRow(details, QStringLiteral("SecurityDisplay_Version"), certificate.version());
    addRow(details, QStringLiteral("SecurityDisplay_SignatureAlgorithm"), certificate.signatureAlgorithm());
    addRow(details, QStringLiteral("SecurityDisplay_SignatureKey"), certificate.signatureKey());
    addRow(details, QStringLiteral("SecurityDisplay_ValidFrom"), certificate.validFrom());
    addRow(details, QStringLiteral("SecurityDisplay_ValidTo"), certificate.validTo());
    addRow(details, QStringLiteral("SecurityDisplay_PublicKey"), certificate.publicKeyModulus());
    addRow(details, QStringLiteral("SecurityDisplay_Exponent"), certificate.publicKeyExponent());
    addRow(details, QStringLiteral("SecurityDisplay_KeySize"), certificate.publicKeyBitcount());
    if (!certificate.keyUsage().isEmpty())
        details.push_back(
            {withCriticality(QStringLiteral("SecurityDisplay_KeyUsage"), certificate.keyUsageCritical()),
             certificate.keyUsage()});
    if (!certificate.extendedKeyUsage().isEmpty())
        details.push_back({withCriticality(QStringLiteral("SecurityDisplay_ExtendedKeyUsage"),
                                           certificate.extendedKeyUsageCritical()),
                           certificate.extendedKeyUsage()});
    if (!certificate.subjectAlternativeNameEmailAddress().isEmpty())
        details.push_back({withCriticality(QStringLiteral("SecurityDisplay_AlternativeName"),
                                           certificate.subjectAlternativeNameCriticality() == 2),
                           certificate.subjectAlternativeNameEmailAddress()});
    addRow(details, QStringLiteral("SecurityDisplay_Sha1Fingerprint"), certificate.fingerPrintSHA1());
    addSection(QStringLiteral("SIGNATURE ALGORITHM"), std::move(details));
}

void SMimeCertificateDetailsViewController::loadView() {
    ui::TableViewController::loadView();
    if (certificateInfo_)
        loadCertDetails(*certificateInfo_);
    setTitle(fnd::localized(QStringLiteral("Certificate")));
    ui::TableView* table = tableView();
    table->setSectionHeaderHeight(standardHeaderHeight());
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    auto header = std::make_shared<ui::View>();
    header->setFrame(QRectF(0, 0, table->bounds().width(), 0.01));
    table->setTableHeaderView(header);
    table->setSectionFooterHeight(0.01);
    table->setTableFooterView(std::make_shared<ui::View>());
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true);
}

void SMimeCertificateDetailsViewController::scaleDynamicType() {
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(standardHeaderHeight());
    table->reloadData();
}

qsizetype SMimeCertificateDetailsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<qsizetype>(sections_.size());
}

qsizetype SMimeCertificateDetailsViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return section >= 0 && section < static_cast<qsizetype>(sections_.size())
               ? static_cast<qsizetype>(sections_[static_cast<size_t>(section)].size())
               : 0;
}

std::shared_ptr<ui::TableViewCell>
SMimeCertificateDetailsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    const CertificateRowData& row =
        sections_[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)];
    cell->textLabel()->setText(row.title);
    cell->textLabel()->setTextColor(ColorUtils::listTextH3Color());
    cell->textLabel()->setFont(FontUtils::helveticaNeueCaption1());
    cell->detailTextLabel()->setText(row.value);
    cell->detailTextLabel()->setTextColor(ColorUtils::functionColor());
    cell->detailTextLabel()->setFont(FontUtils::helveticaNeueBody());
    return cell;
}

QString SMimeCertificateDetailsViewController::titleForHeaderInSection(ui::TableView&, qsizetype section) {
    return section >= 0 && section < sectionTitles_.size() ? sectionTitles_[section].toUpper() : QString();
}

std::shared_ptr<ui::View>
SMimeCertificateDetailsViewController::viewForHeaderInSection(ui::TableView& tableView, qsizetype section) {
    const QString title = titleForHeaderInSection(tableView, section);
    if (title.isEmpty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, title);
}
