// A long note of the kind the preview meets: sections, prose with inline
// markup, lists, code in several languages, tables, maths, quotes, footnotes
// and reference links. Deterministic, so figures compare between runs.

const words =
  "the preview renders every block of this note while the writer keeps typing and nothing should wait for it at all".split(" ");

function sentence(seed: number, length: number): string {
  const out: string[] = [];
  for (let i = 0; i < length; i++) out.push(words[(seed * 7 + i * 13) % words.length]);
  out[0] = out[0][0].toUpperCase() + out[0].slice(1);
  return out.join(" ") + ".";
}

function section(n: number): string {
  const parts = [
    `## Section ${n}: notes on topic ${n % 17}`,
    "",
    `${sentence(n, 18)} Some *emphasis*, **strong text**, \`inline code\`, a [link](https://example.com/${n}) and $x_${n % 9}^2$ maths.`,
    `${sentence(n + 1, 14)} A reference to [the guide][guide] and a note[^n${n % 20}].`,
    "",
    `- ${sentence(n + 2, 8)}`,
    `- ${sentence(n + 3, 9)}`,
    `  - nested ${sentence(n + 4, 5)}`,
    `- [ ] task ${n}`,
    "",
  ];
  switch (n % 5) {
    case 0:
      parts.push("```ts", `export function f${n}(value: number): number {`, `  return value * ${n} + 1; // ${sentence(n, 4)}`, "}", "```", "");
      break;
    case 1:
      parts.push("| Name | Value | Notes |", "|---|---:|---|", `| a${n} | ${n} | ${sentence(n, 4)} |`, `| b${n} | ${n * 2} | ok |`, "");
      break;
    case 2:
      parts.push("$$", `\\sum_{i=0}^{${n}} i = \\frac{${n}(${n}+1)}{2}`, "$$", "");
      break;
    case 3:
      parts.push(`> ${sentence(n, 12)}`, `> ${sentence(n + 5, 10)}`, "");
      break;
    default:
      parts.push("```python", `def g${n}(x):`, `    return [i * ${n} for i in range(x)]`, "```", "");
  }
  parts.push(`### Details ${n}`, "", sentence(n + 6, 30), "");
  return parts.join("\n");
}

/** A note of about `bytes` characters. */
export function sampleNote(bytes: number): string {
  const out = ["---", "title: Benchmark note", "tags: bench, preview", "---", "# Benchmark note", ""];
  let size = 0;
  for (let n = 1; size < bytes; n++) {
    const next = section(n);
    out.push(next);
    size += next.length;
  }
  out.push("[guide]: https://example.com/guide \"Guide\"", "");
  for (let i = 0; i < 20; i++) out.push(`[^n${i}]: Footnote ${i}, ${sentence(i, 6)}`);
  return out.join("\n") + "\n";
}

/** Offset in the middle of the note, inside a paragraph: where typing happens. */
export function typingPoint(note: string): number {
  const middle = Math.floor(note.length / 2);
  const paragraph = note.indexOf("\n\n", middle) + 2;
  return note.indexOf(" ", paragraph + 40);
}
