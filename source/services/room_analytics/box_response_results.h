#pragma once
// Outcomes of writes to box responses as the dashboards and answer views read them.

// Asking a recipient's response back.
enum class ResponseCancellationResult { cancelled, lastResponse, submitted, deadlineElapsed, unavailable, uncertain, unsupported };

// Saving or changing a response's content or status.
enum class ResponseStatusWriteResult { confirmed, unconfirmed, cancelled, blocked, deadlineElapsed };
