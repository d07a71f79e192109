// SPDX-License-Identifier: MIT
#pragma once

#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>

#include <array>
#include <optional>

// The clock's text changes only in its digits. Where the font draws each
// digit as one glyph whatever stands beside it (no kerning, no contextual
// forms), the next second's glyphs follow from the last ones: the changed
// digits' glyphs swapped, and what follows them moved by the difference of
// their advances. That is what shaping the whole text again would give, and
// it is checked to be: the first changes are shaped as well and compared,
// and any difference, or a digit seen with two glyphs or advances, ends the
// shortcut for good.
class DigitSwap {
public:
    // A text laid out in one run, one glyph per character, left to right:
    // the glyphs and the text's natural width.
    struct Text {
        QString text;
        QGlyphRun run;
        qreal width = 0;
    };

    // Learns the digits' glyphs and advances from a shaped text.
    void learn(const Text &shaped);
    // The layout of `to` from that of `from`; nothing where the shortcut
    // does not apply (not only digits changed, a digit not yet seen, the
    // shortcut ended).
    std::optional<Text> derive(const Text &from, const QString &to) const;

    // While checking, every derived text is shaped too and compared.
    bool checking() const { return m_checksLeft > 0; }
    void checked(bool agreed);
    bool usable() const { return m_usable; }

    // How many derived texts are compared with their shaped ones.
    static constexpr int Checks = 60;

private:
    struct Digit {
        bool known = false;
        quint32 glyph = 0;
        qreal advance = 0;
        qreal y = 0;
    };
    static bool oneGlyphEach(const Text &text);

    std::array<Digit, 10> m_digits{};
    QRawFont m_font;
    bool m_usable = true;
    int m_checksLeft = Checks;
};

// Whether two laid-out texts draw and measure the same.
bool sameLayout(const DigitSwap::Text &a, const DigitSwap::Text &b);
