// The read-only details of one X.509 certificate: subject name, issuer name and the signature and
// key fields, in up to three sections (a section without a row is left out, a row without a value
// too), title left and value right.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/TableViewController.h"
#include "smime/CertificateWrapper.h"

struct CertificateRowData {
    QString title;
    QString value;
};

class SMimeCertificateDetailsViewController : public ui::TableViewController {
public:
    explicit SMimeCertificateDetailsViewController(std::shared_ptr<CertificateWrapper> certificateInfo);
    ~SMimeCertificateDetailsViewController() override;

    const std::shared_ptr<CertificateWrapper>& certificateInfo() const { return certificateInfo_; }
    const std::vector<std::vector<CertificateRowData>>& certDetailsSectionsArray() const { return sections_; }
    const QStringList& sectionTitles() const { return sectionTitles_; }

    void loadView() override;
    void loadCertDetails(const CertificateWrapper& certificate);
    // Applies the current text size (row and header heights) and reloads.
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView&) override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    QString titleForHeaderInSection(ui::TableView&, qsizetype section) override;
    // The toolkit's caption header over each titled section.
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;

private:
    std::shared_ptr<CertificateWrapper> certificateInfo_;
    std::vector<std::vector<CertificateRowData>> sections_;
    QStringList sectionTitles_;
};
