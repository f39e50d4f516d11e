// {{name}} variables in template bodies: listing them and filling them in.

import { placeholderPattern as variablePattern } from "../common/placeholders";

export { extractVariables } from "../common/placeholders";

export type TemplateValues = Readonly<Record<string, string>>;

/**
 * Replaces every variable with its value, taken literally. A variable with no
 * value (or an empty one) stays in the text in its compact form {{name}}, so
 * it can still be spotted and filled by hand later.
 */
export function fillTemplate(body: string, values: TemplateValues): string {
  // A replacer function, not a replacement string: "$&" or "$1" typed by the
  // user must reach the document as typed.
  return body.replace(variablePattern(), (_match, name: string) => {
    // Own keys only: a variable called "constructor" must not pick up
    // Object.prototype's member.
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return typeof value === "string" && value !== "" ? value : `{{${name}}}`;
  });
}
