// What the benchmarks that show a mail body share: the 1 MB body, and the reference they measure
// against, a bare QWebEngineView with scripts off that loads HTML and is drawn once.
#pragma once

#include <QtCore/QEventLoop>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>

namespace benchsupport {

// A newsletter-like body of about 1 MB: a style sheet, nested tables, formatted paragraphs, links,
// pictures named by cid: (nothing is fetched), and a sprinkling of what the cleaner removes.
inline const QString& oneMegabyteBody() {
    static const QString html = []() -> QString {
        QString body =
            QStringLiteral("<html><head><style>body { background: #f4f4f4; font-family: sans-serif } .card { "
                           "border: 1px solid "
                           "#ddd; padding: 8px } td.price { color: #060; font-weight: bold }</style></head>"
                           "<body bgcolor=\"#f4f4f4\"><table width=\"100%\" cellpadding=\"4\">");
        int row = 0;
        while (body.size() < 1'000'000) {
            body +=
                QStringLiteral(
                    "<tr><td class=\"card\" style=\"background-color: #fff\" onclick=\"track(%1)\">"
                    "<img src=\"cid:pic%1@example\" width=\"48\" height=\"48\" alt=\"Item %1\">"
                    "<h3>Offer number %1</h3><p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing "
                    "elit, sed do <i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua. "
                    "<a href=\"https://shop.example.test/item/%1?utm=mail\">See the offer</a></p>"
                    "<script>trackView(%1)</script></td><td class=\"price\">%2.99</td></tr>")
                    .arg(row)
                    .arg(row % 100);
            ++row;
        }
        return body + QStringLiteral("</table></body></html>");
    }();
    return html;
}

class BarePage {
public:
    explicit BarePage(const QSize& size) {
        view_.resize(size);
        view_.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        view_.show();
    }
    // Loads `html` and waits for the load to finish and one drawing of the view.
    void show(const QString& html) {
        QEventLoop loop;
        const auto connection = QObject::connect(view_.page(), &QWebEnginePage::loadFinished, &loop,
                                                 [&loop](bool) { loop.quit(); });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        view_.setHtml(html);
        loop.exec();
        QObject::disconnect(connection);
        (void)view_.grab();
    }

private:
    QWebEngineView view_;
};

} // namespace benchsupport
