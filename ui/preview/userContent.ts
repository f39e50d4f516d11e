/** The prefix of every `id` and `name` a note's own markup carries in the preview. */
export const USER_CONTENT = "user-content-";
