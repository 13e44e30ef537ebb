// Stand-in artwork for the bundle images the toolkit names: while alive, the resources folder is a
// temporary one holding simple generated icons (a coloured disc or tile with a letter, spinner
// frames, a check mark), so screenshots show something where the real artwork would be.
#pragma once

#include "platform/foundation/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace test_artwork {

class ScopedArtwork {
public:
    // With `strings`, the application's string tables (its .lproj folders) stay in reach, linked
    // into the temporary folder.
    explicit ScopedArtwork(const QStringList& names, bool strings = false) {
        previous_ = qgetenv("VESQUOR_RESOURCES_DIR");
        for (const QString& name : names)
            draw(name).save(QDir(dir_.path()).filePath(name + QStringLiteral(".png")));
        if (strings) {
            const QDir resources(fnd::Bundle::mainBundle().resourcePath());
            for (const QString& folder : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs))
                QFile::link(resources.filePath(folder), QDir(dir_.path()).filePath(folder));
        }
        qputenv("VESQUOR_RESOURCES_DIR", dir_.path().toUtf8());
    }
    ~ScopedArtwork() {
        if (previous_.isEmpty())
            qunsetenv("VESQUOR_RESOURCES_DIR");
        else
            qputenv("VESQUOR_RESOURCES_DIR", previous_);
    }

private:
    static QImage draw(const QString& name) {
        const bool large = name == u"ico_success";
        const int side = large ? 48 : 20;
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (name.startsWith(u"loading_gif")) {
            const int frame = name.mid(11, 1).toInt();
            p.setPen(QPen(name.contains(u"_wh") ? Qt::white : QColor(0x55, 0x55, 0x55), 2.5));
            p.drawArc(QRectF(3, 3, side - 6, side - 6), frame * 90 * 16, 270 * 16);
            return image;
        }
        if (name.startsWith(u"img_pattern") || name.startsWith(u"img_dotted")) {
            // Tiles of a pattern colour: light stripes (purple or grey), or purple dots.
            QImage tile(8, name.startsWith(u"img_dotted") ? 2 : 8, QImage::Format_ARGB32);
            tile.fill(Qt::transparent);
            QPainter t(&tile);
            const QColor ink = name.contains(u"grey") ? QColor(0xDD, 0xDD, 0xDD) : QColor(0xE1, 0xCB, 0xF4);
            if (name.startsWith(u"img_dotted")) {
                t.fillRect(QRect(0, 0, 4, 2), QColor(0x9D, 0x53, 0xDC));
            } else {
                t.setPen(QPen(ink, 2));
                t.drawLine(QPointF(-2, 10), QPointF(10, -2));
            }
            return tile;
        }
        if (large) {
            p.setBrush(QColor(0x2E, 0xA0, 0x4C));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0, 0, side, side));
            p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{QPointF(13, 25), QPointF(21, 33), QPointF(36, 16)});
            return image;
        }
        if (name.contains(u"close")) {
            p.setPen(QPen(name.contains(u"press") ? Qt::lightGray : Qt::white, 2.5));
            p.drawLine(QPointF(5, 5), QPointF(15, 15));
            p.drawLine(QPointF(15, 5), QPointF(5, 15));
            return image;
        }
        const uint hue = qHash(name) % 360;
        p.setBrush(QColor::fromHsv(int(hue), 160, name.contains(u"press") ? 150 : 210));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), 5, 5);
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        const QString letter = name.section(u'_', 1, 1).left(1).toUpper();
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, letter.isEmpty() ? name.left(1) : letter);
        return image;
    }

    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace test_artwork
