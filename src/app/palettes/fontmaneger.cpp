/*
 * Builds the palette's text styles: each accessor combines a family name, a pixel size and a
 * colour into a new value. The first style asked for registers the bundled fonts, so a
 * QGuiApplication must exist by then.
 */
#include "fontmaneger.h"
#include "colormaneger.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

// The family a bundled font file registers, or empty when it cannot be loaded.
QString addFont(const QString &resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    if (id < 0)
        return {};
    // A font file may hold several families; the first one stands for it.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// The top byte is alpha: 0xB3 is 179 of 255, about 70 % opaque; 0xDD is 221, about 87 %.
const QColor white70 = QColor::fromRgba(0xB3FFFFFF);
const QColor black87 = QColor::fromRgba(0xDD000000);
const QColor green = QColor::fromRgba(0xFF008F0F);

// A regular upright style; a family that failed to load leaves the default font's family.
ZozTextStyle style(const QString &family, int pixelSize, const QColor &color)
{
    QFont font = QGuiApplication::font();
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return {font, color};
}

ZozTextStyle acme(int pixelSize, const QColor &color)
{
    return style(loadBundledFonts().acme, pixelSize, color);
}

} // namespace

const BundledFonts &loadBundledFonts()
{
    // The static is filled on the first call, so a family that fails to load then stays empty for
    // the whole run.
    static const BundledFonts fonts{addFont(QStringLiteral(":/fonts/Acme-Regular.ttf")),
                                    addFont(QStringLiteral(":/fonts/ABeeZee-Regular.ttf"))};
    return fonts;
}

ZozTextStyle ZOZFont::white14() { return acme(14, white70); }
ZozTextStyle ZOZFont::black14() { return acme(14, black87); }
ZozTextStyle ZOZFont::pagetitleb() { return style(loadBundledFonts().abeezee, 16, black87); }
ZozTextStyle ZOZFont::green14() { return acme(14, green); }
ZozTextStyle ZOZFont::red18() { return acme(18, ColorManager::denger()); }
ZozTextStyle ZOZFont::black12() { return acme(12, black87); }
ZozTextStyle ZOZFont::white18() { return acme(18, white70); }
