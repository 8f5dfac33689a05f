// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window's filter line and its two size boxes let through, without widgets:
// a value type the window builds from the boxes and asks of each result.
//
// A name passes when it contains the filter text with letter case and full-width/
// half-width forms ignored: both sides are compared in NFKC form, case folded
// (FilterFold), so "ＡＢＣ１２" finds "abc12" and a full-width space is a space, while
// Chinese characters stay themselves (no simplified/traditional mapping). An empty text
// lets every name through; any other text, blanks included, is looked for as it is.
// With a size bound, the result's size in bytes must lie within it (bounds inclusive),
// and a result of unknown size does not pass while any bound is set — as zorvane-cli's
// --min-size and --max-size treat it.

#include <optional>

#include <QString>
#include <QStringView>
#include <QtGlobal>

struct ResultEntry;

/// `text` in the form the filter compares: NFKC normalised (full-width letters, digits,
/// punctuation and the ideographic space become their ASCII forms), then case folded.
QString FilterFold(QStringView text);

class ResultFilter
{
public:
    /// Lets every result through.
    ResultFilter() = default;
    /// `text` as typed; bounds in bytes, inclusive, empty for none. A lower bound above
    /// the upper one lets nothing through (ParseSizeBounds tells the user beforehand).
    ResultFilter(QString text, std::optional<qint64> minBytes, std::optional<qint64> maxBytes);

    const QString& text() const { return m_text; }
    std::optional<qint64> minBytes() const { return m_minBytes; }
    std::optional<qint64> maxBytes() const { return m_maxBytes; }

    /// True when any criterion is set (a text or a bound): some result may be hidden.
    bool active() const;
    /// True when `entry` is shown: its name holds the text and its size is within the
    /// bounds (a size is needed as soon as either bound is set).
    bool accepts(const ResultEntry& entry) const;
    /// The name part of accepts().
    bool acceptsName(QStringView name) const;
    /// The size part of accepts(): `bytes` empty means the size is unknown.
    bool acceptsSize(std::optional<qint64> bytes) const;

    /// Same text (as typed) and same bounds.
    friend bool operator==(const ResultFilter& a, const ResultFilter& b)
    {
        return a.m_text == b.m_text && a.m_minBytes == b.m_minBytes && a.m_maxBytes == b.m_maxBytes;
    }

private:
    QString m_text;
    QString m_foldedText; ///< FilterFold(m_text), made once
    std::optional<qint64> m_minBytes;
    std::optional<qint64> m_maxBytes;
};

/// What the two size boxes say, read as zorvane-cli reads --min-size and --max-size
/// (ParseSizeOption: bytes, or a number with K, M, G or T in powers of 1024, e.g. "700M",
/// "4.5G"), after width folding so that full-width digits and letters read the same.
/// A box that is empty or holds only blanks sets no bound.
struct SizeBounds
{
    std::optional<qint64> minBytes; ///< empty: no lower bound, or its text is unreadable
    std::optional<qint64> maxBytes; ///< empty: no upper bound, or its text is unreadable
    bool minUnreadable = false;     ///< the lower box holds text that is not a size
    bool maxUnreadable = false;     ///< the upper box holds text that is not a size
    bool minAboveMax = false;       ///< both read, and the lower bound is the larger

    /// True when both boxes were read and the bounds agree: the window may filter by them.
    bool ok() const { return !minUnreadable && !maxUnreadable && !minAboveMax; }
};

/// Reads the lower and upper size boxes.
SizeBounds ParseSizeBounds(QStringView minText, QStringView maxText);
