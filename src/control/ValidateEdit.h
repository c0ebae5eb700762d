#pragma once
// A numeric edit that takes only what the parameter write reads as shown.

#include <QLineEdit>
#include <cstdint>

namespace korvalen {

// Numeric edit showing whole numbers or a fixed count of decimals, with the
// decimal point of its locale and no group separators. It takes only text
// that the parameter write reads as the number shown (ParamWrite.h).
class TValidateEdit : public QLineEdit {
    Q_OBJECT
public:
    enum DisplayFormat { Whole, Float };
    explicit TValidateEdit(QWidget* parent = nullptr);
    DisplayFormat Format() const { return format_; }
    void SetDisplayFormat(DisplayFormat f, int decimals = 0);
    int DecimalPlaces() const { return decimals_; }
    // The whole numbers the edit takes (a signed 32-bit integer by default).
    void SetWholeRange(int64_t min, int64_t max) {
        min_ = min;
        max_ = max;
    }
    int64_t WholeMin() const { return min_; }
    int64_t WholeMax() const { return max_; }
    // The value the text stands for; 0 when it is not a number.
    double Value() const;
    void SetValue(double v);
signals:
    // A mouse click in the field, after it has taken the keyboard focus.
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    DisplayFormat format_ = Whole;
    int decimals_ = 0;
    int64_t min_ = INT32_MIN;
    int64_t max_ = INT32_MAX;
};

} // namespace korvalen
