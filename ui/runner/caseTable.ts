// Test cases pasted from a spreadsheet: CSV or TSV text whose first line
// names the variables.

export interface PastedCases {
  /** The header's names, in its order. */
  names: string[];
  /** One value set per data line, keyed by the header's names. */
  rows: Record<string, string>[];
}

/** The delimiter of a pasted table, judged by its first line: tab, then semicolon, then comma. */
export function detectDelimiter(text: string): "\t" | ";" | "," {
  const firstLine = text.split(/\r?\n/, 1)[0];
  if (firstLine.includes("\t")) return "\t";
  if (firstLine.includes(";") && !firstLine.includes(",")) return ";";
  return ",";
}

/**
 * Splits delimited text into records of fields. Double quotes wrap a field
 * that holds delimiters, line breaks or quotes (doubled), as spreadsheets
 * write them.
 */
export function splitRecords(text: string, delimiter: string): string[][] {
  const records: string[][] = [];
  let record: string[] = [];
  let field = "";
  let quoted = false;
  let i = 0;
  const endField = () => {
    record.push(field);
    field = "";
  };
  const endRecord = () => {
    endField();
    records.push(record);
    record = [];
  };
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        field += c;
      }
      i++;
      continue;
    }
    if (c === '"' && field === "") quoted = true;
    else if (c === delimiter) endField();
    else if (c === "\n") endRecord();
    else if (c === "\r" && text[i + 1] === "\n") {
      endRecord();
      i++;
    } else field += c;
    i++;
  }
  if (field !== "" || record.length > 0) endRecord();
  return records;
}

/** Reads pasted cases; null when the text has no header with a name. */
export function parsePastedCases(text: string): PastedCases | null {
  const records = splitRecords(text, detectDelimiter(text));
  const header = records.shift();
  if (!header) return null;
  const names = header.map((name) => name.trim().replace(/^\{\{\s*|\s*\}\}$/g, ""));
  if (names.every((name) => name === "")) return null;
  const rows = records
    .filter((fields) => fields.some((f) => f !== ""))
    .map((fields) => Object.fromEntries(names.flatMap((name, i) => (name === "" ? [] : [[name, fields[i] ?? ""]]))));
  return { names, rows };
}
