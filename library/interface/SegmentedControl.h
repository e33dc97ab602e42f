// A row of segments of which at most one is selected, each with a tag, label, image,
// tool tip and enabled state, addressed by index or by tag. Choosing a segment sends
// the control's action to its target.
#pragma once

#include "images/Image.h"

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace orvel {

class SegmentedControl : public QWidget {
public:
    explicit SegmentedControl(QWidget* parent = nullptr);
    ~SegmentedControl() override;

    int segmentCount() const;
    // Adds or removes segments at the end.
    void setSegmentCount(int count);

    void setLabel(const QString& label, int segment);
    QString label(int segment) const;
    void setImage(const ImagePtr& image, int segment);
    ImagePtr image(int segment) const;
    using QWidget::isEnabled;
    using QWidget::setEnabled;
    void setEnabled(bool flag, int segment);
    bool isEnabled(int segment) const;
    void setSelected(bool flag, int segment);
    bool isSelected(int segment) const;
    // The selected segment; -1 when none is.
    int selectedSegment() const;

    // The index of the first segment with the tag; -1 when none has it.
    int segmentForTag(qint64 tag) const;
    qint64 tagForSegment(int segment) const;
    void setTag(qint64 tag, int segment);
    using QWidget::toolTip;
    QString toolTipForSegment(int segment) const;
    // Replaced unless it is exactly the text the segment has; a null old or new text is
    // always replaced.
    using QWidget::setToolTip;
    void setToolTip(const QString& text, int segment);

    // The tag of the selected segment; -1 when none is selected.
    qint64 selectedTag() const;
    // The tool tip of the segment with the tag; null when no segment has it.
    QString toolTipForTag(qint64 tag) const;
    // The segment's image is the named image of the image cache, or none for no name.
    void setCachedImageNamed(const QString& name, int segment);
    // The same for the segment with the tag; nothing when no segment has it.
    void setSelectedForTag(bool flag, qint64 tag);
    void setEnabledForTag(bool flag, qint64 tag);
    void setLabelForTag(const QString& label, qint64 tag);
    void setCachedImageNamedForTag(const QString& name, qint64 tag);
    void setToolTipForTag(const QString& text, qint64 tag);

    // The segment's button, for tests and layout; null for a bad index.
    QToolButton* segmentButton(int segment) const;

private:
    struct Segment;
    QList<Segment> _segments;
    QButtonGroup* _group;
};

}  // namespace orvel
