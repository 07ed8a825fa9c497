/*
 * Chooses the panel font families: the first preferred family found installed is returned alone,
 * otherwise the whole preferred list goes to Qt.
 */
#include "panelfont.h"

QStringList PanelFont::preferredFamilies()
{
    return {QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
            QStringLiteral(u"IPA Pゴシック"), QStringLiteral("IPAPGothic")};
}

QStringList PanelFont::families(const QStringList &installed)
{
    const QStringList preferred = preferredFamilies();
    for (const QString &family : preferred) {
        if (installed.contains(family))
            return {family};
    }
    return preferred;
}
