// The panel that lists the topic catalogue with numbers, and the prompt that reads a topic
// number; shared by every screen that lets the user pick a topic.
#pragma once

namespace qelm::bank {

// Clears the work area in blue and sets light cyan: how every question-bank screen begins.
void ClearWorkArea();
// Paints the topic list frame with its captions and lists the catalogue in the caller's
// colours. The list window stays the active window.
void ShowTopicList();
// Reads a topic number n, 1 <= n <= TopicCount, from the field below the list; a rejected entry
// is cleared and asked again. Needs at least one topic.
int AskTopicNumber();

}  // namespace qelm::bank
