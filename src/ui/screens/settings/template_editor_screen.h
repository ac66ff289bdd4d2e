#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "printing/print_template.h"
#include "ui/screens/settings/template_editor_model.h"

class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;

namespace corvel {

class AppContext;
class ErrorBanner;
class PdfPages;
class ProgressRing;
class SegmentedChoice;
class SettingsSlider;

// The layout of one document type: a form on the left, the sample receipt rendered with it on the right, again
// 400 ms after the last change. Where the window is too narrow for both (a large zoom on a small till), a choice
// under the bar shows one of them at a time, each over the whole width. Nothing is stored before Save; a failed
// save is shown.
class TemplateEditorScreen : public QWidget {
    Q_OBJECT
public:
    TemplateEditorScreen(AppContext& context, QString docType, QWidget* parent = nullptr);
    ~TemplateEditorScreen() override;

    const std::optional<PrintTemplate>& editedTemplate() const { return m_template; }
    const QByteArray& previewBytes() const { return m_preview; }
    bool hasRenderError() const { return static_cast<bool>(m_renderError); }
    // The one path of every control: applies the change, redraws the form, renders again after a quiet spell.
    void change(const std::function<void(PrintTemplate&)>& step);
    QCoro::Task<void> save();
    QCoro::Task<void> resetToDefaults();
    QCoro::Task<void> render();
    // Whether the form and the preview are side by side; otherwise the pane choice shows one of them.
    bool showsBothPanes() const { return !m_narrow; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Side by side or one at a time, as the width allows; the preview's pages are drawn again at the width their
    // pane now offers.
    void arrangePanes();
    void showPane(const QString& pane);
    int previewPageWidth() const;
    QCoro::Task<void> load();
    void buildForm();
    void refreshForm();
    void showPreview();
    void addLine(QWidget* line, std::function<bool(const PrintTemplate&)> shown = {});
    void addSlider(const QString& labelKey, double PrintTemplate::*field, TemplateEditorModel::Slider range,
                   const QString& unit, bool whole, std::function<bool(const PrintTemplate&)> shown = {});
    void addSwitch(const QString& labelKey, bool PrintTemplate::*field,
                   std::function<bool(const PrintTemplate&)> shown = {});
    void addText(const QString& labelKey, QString PrintTemplate::*field, int lines);
    QString t(const QString& key) const;

    AppContext& m_context;
    QString m_docType;
    TemplateEditorModel m_model;
    std::optional<PrintTemplate> m_template;
    QByteArray m_preview;
    std::exception_ptr m_renderError;
    QTimer m_renderTimer;

    QPushButton* m_save = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_formPane = nullptr;
    QWidget* m_rule = nullptr;
    QWidget* m_previewPane = nullptr;
    QWidget* m_paneRow = nullptr;
    SegmentedChoice* m_paneChoice = nullptr;
    bool m_narrow = false;
    QString m_pane;
    // The width the preview's pages were last drawn for (0: none drawn yet).
    int m_pageWidth = 0;
    QVBoxLayout* m_form = nullptr;
    PdfPages* m_pages = nullptr;
    ProgressRing* m_waiting = nullptr;
    ProgressRing* m_loading = nullptr;
    ErrorBanner* m_banner = nullptr;
    std::vector<std::function<void()>> m_refreshSteps;
};

}  // namespace corvel
