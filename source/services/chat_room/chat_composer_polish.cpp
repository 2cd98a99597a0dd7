// The AI polish of the composer text: masked by the server, polished by the
// model, the masked values put back, offered to the user. Neither the text
// nor the model's answer is logged.
#include "services/chat_room/chat_composer_controller.h"

#include <QWidget>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "platform/net_errors.h"

using namespace std::chrono_literals;

namespace composer_polish_detail {
QString polishNoticeLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
// Outside the coroutines: g++ 12 cannot build an initializer list in a coroutine frame.
QString tooLongNotice(qsizetype length) {
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("chat_composer_input_too_long"),
                                                          {{QStringLiteral("length"), QString::number(length)}});
}
}  // namespace composer_polish_detail

using composer_polish_detail::polishNoticeLabel;

QCoro::Task<void> ChatComposerController::_boundVoid(QCoro::Task<void> task) {
    auto asUnit = [](QCoro::Task<void> t) -> QCoro::Task<korv::Unit> {
        co_await std::move(t);
        co_return korv::Unit{};
    };
    co_await _bound(asUnit(std::move(task)));
}

bool ChatComposerController::isPolishEnabled() const {
    return getKorvPreferBool(kPolishEnabledPreference, QString(), QString(), true);
}

bool ChatComposerController::_polishStale(quint64 seq) const {
    return _disposed || !_isPolishing || _polishSeq != seq;
}

void ChatComposerController::_dropPolishResult() {
    _polishResult.reset();
    _polishPiiValues.clear();
}

void ChatComposerController::_onTextChangedForPolish() {
    if (_polishResult && _text->text().trimmed() != _polishSource) _dropPolishResult();
}

void ChatComposerController::_showPolishNotice(const QString& text, bool isError, int seconds) {
    if (_disposed) return;
    auto& clock = korv::Clock::instance();
    if (_polishNoticeTimer) clock.cancel(*_polishNoticeTimer);
    _polishNotice = text;
    _polishNoticeIsError = isError;
    _safeNotify();
    _polishNoticeTimer = clock.schedule(std::chrono::seconds(seconds), this, [this] {
        _polishNoticeTimer.reset();
        _polishNotice.reset();
        _polishNoticeIsError = false;
        _safeNotify();
    });
}

void ChatComposerController::dismissPolishNotice() {
    if (_polishNoticeTimer) korv::Clock::instance().cancel(*_polishNoticeTimer);
    _polishNoticeTimer.reset();
    _polishNotice.reset();
    _polishNoticeIsError = false;
    _safeNotify();
}

void ChatComposerController::cancelPolishing() {
    if (!_isPolishing) return;
    _isPolishing = false;
    ++_polishSeq;
    _safeNotify();
}

void ChatComposerController::applyPolishResult() {
    if (!_polishResult) return;
    const QString result = *_polishResult;
    _dropPolishResult();
    _polishSource = result.trimmed();
    // Through the text listener like any edit: outside edit mode it becomes the draft.
    _text->setText(result);
    _safeNotify();
}

QCoro::Task<void> ChatComposerController::triggerPolish(QWidget* context) {
    const QPointer<QWidget> where(context);
    const bool hadContext = context != nullptr;
    if (!getKorvPreferBool(kPolishFirstUsePreference, QString(), QString(), false)) {
        try {
            co_await _boundVoid(setKorvPreferBool(kPolishFirstUsePreference, QString(), QString(), true));
        } catch (...) {
            qaivDebug_AI_ASSISTANT(QStringLiteral("[POLISH] first-use flag not stored: ") +
                                   korv::errorText(std::current_exception()));
        }
        if (_disposed || (hadContext && !where)) co_return;
        if (_polishHooks.showFirstUseGuide) co_await _boundVoid(_polishHooks.showFirstUseGuide(where.data()));
        if (_disposed || (hadContext && !where)) co_return;
    }

    const QString trimmed = _text->text().trimmed();
    if (trimmed.isEmpty()) {
        auto& clock = korv::Clock::instance();
        if (_blankPolishTimer) clock.cancel(*_blankPolishTimer);
        _safeNotify();
        _blankPolishTimer = clock.schedule(3s, this, [this] {
            _blankPolishTimer.reset();
            _safeNotify();
        });
        co_return;
    }
    if (trimmed.size() > kPolishMaxLength) {
        _showPolishNotice(composer_polish_detail::tooLongNotice(trimmed.size()), false, 3);
        co_return;
    }
    if (_isPolishing) co_return;

    _isPolishing = true;
    const quint64 seq = ++_polishSeq;
    _safeNotify();
    QWidget* polishContext = nullptr;
    if (hadContext) polishContext = where.data();
    co_await _runPolish(polishContext, trimmed, seq);
}

QCoro::Task<void> ChatComposerController::_runPolish(QWidget* context, QString trimmed, quint64 seq) {
    const QPointer<QWidget> where(context);
    const bool hadContext = context != nullptr;
    try {
        // 1. Mask: the text never goes to the model unmasked.
        std::optional<ServerPiiMaskResult> masked;
        try {
            masked = co_await _bound(_polishHooks.mask(trimmed));
        } catch (const ServerPiiMaskUnavailable& e) {
            qaivDebug_AI_ASSISTANT(QStringLiteral("[POLISH] server pii mask unavailable: ") + e.text());
            if (!_polishStale(seq)) {
                _isPolishing = false;
                _showPolishNotice(polishNoticeLabel("polish_pii_server_unavailable"), true, 5);
            }
            co_return;
        }
        if (_polishStale(seq)) co_return;

        // 2. Confirm when personal data was found.
        if (masked->hasPii) {
            if (hadContext && !where) co_return;
            bool agreed = false;
            if (_polishHooks.confirmPii) {
                agreed = co_await _bound(_polishHooks.confirmPii(where.data(), masked->categories.join(QStringLiteral(", ")),
                                                                 masked->values(), trimmed));
            }
            if (!agreed) {
                if (!_polishStale(seq)) {
                    _isPolishing = false;
                    _safeNotify();
                }
                co_return;
            }
            if (_polishStale(seq)) co_return;
        }

        // 3. Polish the masked text.
        const PolishAnswer answer = co_await _bound(_polishHooks.polish(masked->maskedText));
        if (_polishStale(seq)) co_return;

        // 4. Put the values back; a lost or altered token throws the result away.
        std::optional<QString> polished = answer.polishedText;
        if (masked->hasPii && polished) {
            polished = masked->restoreChecked(*polished, trimmed);
            if (!polished) {
                qaivDebug_AI_ASSISTANT(QStringLiteral("[POLISH] 토큰 누락·변형 → 결과 버림"));
                _isPolishing = false;
                _showPolishNotice(polishNoticeLabel("this_content_can_t_be"), false, 5);
                co_return;
            }
        }

        // 5. Settle.
        if (_text->text().trimmed() != trimmed) {
            _isPolishing = false;
            _safeNotify();
            co_return;
        }
        if (!polished) {
            _isPolishing = false;
            const QString comment = masked->restore(answer.comment);
            _showPolishNotice(comment.isEmpty() ? polishNoticeLabel("this_content_can_t_be") : comment, false, 5);
            co_return;
        }
        _isPolishing = false;
        _polishResult = *polished;
        _polishComment = masked->restore(answer.comment);
        _polishSource = trimmed;
        _polishPiiValues = masked->hasPii ? masked->values() : QStringList();
        _safeNotify();
    } catch (...) {
        qaivDebug_AI_ASSISTANT(QStringLiteral("[POLISH] triggerPolish error: ") + korv::errorText(std::current_exception()));
        if (!_disposed && _polishSeq == seq) {
            _isPolishing = false;
            _showPolishNotice(polishNoticeLabel("an_error_occurred_while_requesting"), true, 5);
        }
    }
}
