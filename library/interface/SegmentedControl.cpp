/*
 * Shows a row of checkable tool buttons as one control and keeps a tag and an image for each. A
 * segment's index is at once its place in _segments, its id in the button group and its position
 * in the layout, which holds because segments come and go only at the end. Calls by index go
 * through segmentButton(), which turns a bad index into null; calls by tag first look up the index
 * and then use the same setters. The selection isn't stored apart: it is the checked state of the
 * buttons.
 */
#include "interface/SegmentedControl.h"

#include "images/ImageCaches.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace orvel {

// The button belongs to the control as its Qt parent. The image is kept beside it because the
// button holds only an icon made from one bitmap. A new segment has the tag 0 until setTag()
// changes it.
struct SegmentedControl::Segment {
    QToolButton* button = nullptr;
    qint64 tag = 0;
    ImagePtr image;
};

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), _group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _group->setExclusive(true);
    // buttonClicked comes from clicks, not from setChecked(), so selecting in code doesn't send
    // the action; clicking the segment already selected does.
    QObject::connect(_group, &QButtonGroup::buttonClicked, this, [this] { sendActionToTarget(this); });
}

SegmentedControl::~SegmentedControl() = default;

int SegmentedControl::segmentCount() const { return int(_segments.size()); }

void SegmentedControl::setSegmentCount(int count) {
    // A negative count is taken as 0. Going from 5 to 3 drops segments 4 and 3 and leaves 0 to 2
    // with all their state.
    count = std::max(count, 0);
    while (_segments.size() > count) {
        Segment last = _segments.takeLast();
        _group->removeButton(last.button);
        delete last.button;
    }
    while (_segments.size() < count) {
        Segment segment;
        segment.button = new QToolButton(this);
        segment.button->setCheckable(true);
        segment.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        _group->addButton(segment.button, int(_segments.size()));
        layout()->addWidget(segment.button);
        _segments.append(segment);
    }
}

// The other methods rely on this range check before they index _segments.
QToolButton* SegmentedControl::segmentButton(int segment) const {
    return segment >= 0 && segment < _segments.size() ? _segments[segment].button : nullptr;
}

void SegmentedControl::setLabel(const QString& label, int segment) {
    if (QToolButton* b = segmentButton(segment)) b->setText(label);
}

QString SegmentedControl::label(int segment) const {
    const QToolButton* b = segmentButton(segment);
    return b ? b->text() : QString();
}

void SegmentedControl::setImage(const ImagePtr& image, int segment) {
    QToolButton* b = segmentButton(segment);
    if (!b) return;
    // The image is stored even when none of its representations has pixels, so image() still
    // returns it while the button shows no icon.
    _segments[segment].image = image;
    QIcon icon;
    if (image) {
        // The last representation with pixels, as the image operations search.
        const QList<ImageRepPtr>& reps = image->representations();
        for (auto it = reps.crbegin(); it != reps.crend(); ++it) {
            if (*it && !(*it)->bitmap().isNull()) {
                icon = QIcon(QPixmap::fromImage((*it)->bitmap()));
                break;
            }
        }
    }
    // Reached with an empty icon too, which clears the one shown before.
    b->setIcon(icon);
}

ImagePtr SegmentedControl::image(int segment) const {
    return segmentButton(segment) ? _segments[segment].image : nullptr;
}

void SegmentedControl::setEnabled(bool flag, int segment) {
    if (QToolButton* b = segmentButton(segment)) b->setEnabled(flag);
}

// Also false while the whole control is disabled, as Qt disables the children with their parent.
bool SegmentedControl::isEnabled(int segment) const {
    const QToolButton* b = segmentButton(segment);
    return b && b->isEnabled();
}

void SegmentedControl::setSelected(bool flag, int segment) {
    QToolButton* b = segmentButton(segment);
    if (!b || b->isChecked() == flag) return;
    // An exclusive group keeps one button checked; leaving none selected needs it off a moment.
    _group->setExclusive(false);
    // With the group not exclusive, nothing unchecks the others, so it is done by hand: with 0
    // selected, choosing 2 clears every button and then checks 2.
    if (flag) {
        for (const Segment& s : std::as_const(_segments)) s.button->setChecked(false);
    }
    b->setChecked(flag);
    // Must be back on before the next click, or several segments could be checked together.
    _group->setExclusive(true);
}

bool SegmentedControl::isSelected(int segment) const {
    const QToolButton* b = segmentButton(segment);
    return b && b->isChecked();
}

int SegmentedControl::selectedSegment() const {
    for (int i = 0; i < _segments.size(); ++i) {
        if (_segments[i].button->isChecked()) return i;
    }
    return -1;
}

// When several segments share a tag, only the first can be reached by it; a search for 0 also
// finds a segment whose tag was never set.
int SegmentedControl::segmentForTag(qint64 tag) const {
    for (int i = 0; i < _segments.size(); ++i) {
        if (_segments[i].tag == tag) return i;
    }
    return -1;
}

// 0 is the answer for a bad index as well as for an untagged segment.
qint64 SegmentedControl::tagForSegment(int segment) const { return segmentButton(segment) ? _segments[segment].tag : 0; }

void SegmentedControl::setTag(qint64 tag, int segment) {
    if (segmentButton(segment)) _segments[segment].tag = tag;
}

QString SegmentedControl::toolTipForSegment(int segment) const {
    const QToolButton* b = segmentButton(segment);
    return b ? b->toolTip() : QString();
}

void SegmentedControl::setToolTip(const QString& text, int segment) {
    QToolButton* b = segmentButton(segment);
    if (!b) return;
    const QString old = b->toolTip();
    // QString compares null and empty as equal, so the null tests are needed to let a change
    // between the two through.
    if (!old.isNull() && !text.isNull() && old == text) return;
    b->setToolTip(text);
}

qint64 SegmentedControl::selectedTag() const {
    // -1 stands for no selection even when a segment has the tag -1.
    const int segment = selectedSegment();
    return segment < 0 ? -1 : tagForSegment(segment);
}

QString SegmentedControl::toolTipForTag(qint64 tag) const {
    const int segment = segmentForTag(tag);
    return segment < 0 ? QString() : toolTipForSegment(segment);
}

void SegmentedControl::setCachedImageNamed(const QString& name, int segment) {
    setImage(name.isEmpty() ? nullptr : cachedImageNamed(name), segment);
}

void SegmentedControl::setSelectedForTag(bool flag, qint64 tag) {
    if (const int segment = segmentForTag(tag); segment >= 0) setSelected(flag, segment);
}

void SegmentedControl::setEnabledForTag(bool flag, qint64 tag) {
    if (const int segment = segmentForTag(tag); segment >= 0) setEnabled(flag, segment);
}

void SegmentedControl::setLabelForTag(const QString& label, qint64 tag) {
    if (const int segment = segmentForTag(tag); segment >= 0) setLabel(label, segment);
}

void SegmentedControl::setCachedImageNamedForTag(const QString& name, qint64 tag) {
    if (const int segment = segmentForTag(tag); segment >= 0) setCachedImageNamed(name, segment);
}

void SegmentedControl::setToolTipForTag(const QString& text, qint64 tag) {
    if (const int segment = segmentForTag(tag); segment >= 0) setToolTip(text, segment);
}

}  // namespace orvel
