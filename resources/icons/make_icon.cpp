// Draws the program's icon, two pages joined into one, at the sizes of the desktop's icon theme and
// writes each as "<folder>/hicolor/<n>x<n>/apps/folvane.png". Built with the program; run it to
// remake the files:
//
//     build/src/make_icon resources/icons

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

/// A page with its upper right corner folded over, in the 256-unit square.
void page(QPainter &p, const QRectF &r, const QColor &fill, const QColor &edge, double fold)
{
    QPainterPath outline;
    outline.moveTo(r.left(), r.top());
    outline.lineTo(r.right() - fold, r.top());
    outline.lineTo(r.right(), r.top() + fold);
    outline.lineTo(r.right(), r.bottom());
    outline.lineTo(r.left(), r.bottom());
    outline.closeSubpath();
    p.setPen(QPen(edge, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(outline);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(edge.lighter(170));
    p.drawPath(corner);
}

QImage icon(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 256.0, side / 256.0);

    page(p, QRectF(28, 14, 140, 180), QColor(0xdf, 0xe6, 0xf0), QColor(0x5b, 0x6b, 0x82), 36);
    page(p, QRectF(88, 62, 140, 180), Qt::white, QColor(0x3b, 0x4a, 0x60), 36);
    // Lines of text on the front page, left out where they would blur into a grey smear.
    if (side >= 32) {
        p.setPen(QPen(QColor(0x9a, 0xa6, 0xb8), 10, Qt::SolidLine, Qt::RoundCap));
        for (int y = 120; y <= 210; y += 30)
            p.drawLine(QPointF(148, y), QPointF(206, y));
    }
    // The join: a round badge with a plus, over the pages' lower left corner.
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(QColor(0xc2, 0x3b, 0x2e));
    p.drawEllipse(QPointF(88, 184), 60, 60);
    p.setPen(QPen(Qt::white, 22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(88, 154), QPointF(88, 214));
    p.drawLine(QPointF(58, 184), QPointF(118, 184));
    return img;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon FOLDER\n");
        return 2;
    }
    for (const int side : kSizes) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(side);
        if (!QDir().mkpath(folder) || !icon(side).save(folder + QStringLiteral("/folvane.png"))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
