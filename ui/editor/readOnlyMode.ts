import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

/**
 * Whether the open note can be changed: a note the user may not write opens
 * read-only, so that nothing typed is lost to a save that cannot happen.
 * A compartment, so that the mode follows the file without a new state.
 */
export const readOnlyMode = new Compartment();

export function readOnlyExtension(readOnly: boolean): Extension {
  return readOnly ? [EditorState.readOnly.of(true), EditorView.editorAttributes.of({ "data-read-only": "true" })] : [];
}
