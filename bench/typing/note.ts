// The benchmark's notes: ordinary Markdown of a chosen size, made of the
// blocks a real note holds (headings, paragraphs with inline marks and
// maths, lists, task lists, tables, code fences, display maths, quotes).
// Deterministic, so runs compare.

const words = [
  "appunti", "progetto", "analisi", "modello", "risposta", "contesto", "esempio", "vincolo",
  "obiettivo", "sezione", "tabella", "funzione", "valore", "risultato", "verifica", "nota",
];

function sentence(n: number, length: number): string {
  const out: string[] = [];
  for (let i = 0; i < length; i++) out.push(words[(n * 7 + i * 3) % words.length]);
  out[0] = out[0][0].toUpperCase() + out[0].slice(1);
  return out.join(" ") + ".";
}

function block(n: number): string {
  switch (n % 8) {
    case 0:
      return `${"#".repeat(1 + (n % 3))} Capitolo ${n}\n`;
    case 1:
      return `${sentence(n, 14)} Con **grassetto**, _corsivo_, \`codice ${n}\` e un [collegamento](https://example.invalid/${n}). ${sentence(n + 1, 10)}\n`;
    case 2:
      return `- ${sentence(n, 5)}\n- ${sentence(n + 2, 6)}\n  - ${sentence(n + 3, 4)}\n1. primo ${n}\n2. secondo ${n}\n`;
    case 3:
      return `| Voce | Valore | Nota |\n| --- | ---: | --- |\n| a${n} | ${n * 3} | ${sentence(n, 3)} |\n| b${n} | ${n * 5} | ${sentence(n + 1, 3)} |\n`;
    case 4:
      return "```ts\n" + `function f${n}(x: number): number {\n  return x * ${n} + 1;\n}\n` + "```\n";
    case 5:
      return `La relazione $a_{${n}}^2 + b^2 = c^2$ vale anche qui. ${sentence(n, 8)}\n\n$$\n\\int_0^{${n}} x^2 \\, dx = \\frac{${n}^3}{3}\n$$\n`;
    case 6:
      return `- [ ] ${sentence(n, 4)}\n- [x] ${sentence(n + 5, 4)}\n`;
    default:
      return `> ${sentence(n, 12)}\n> ${sentence(n + 4, 9)}\n`;
  }
}

/** A note of about `bytes` UTF-16 code units (the last block may run a little over). */
export function benchNote(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let n = 0; size < bytes; n++) {
    const b = block(n) + "\n";
    parts.push(b);
    size += b.length;
  }
  return parts.join("");
}

/** Offset of the end of a paragraph line near the middle: where the benchmark types. */
export function typingOffset(note: string): number {
  const middle = Math.floor(note.length / 2);
  const marker = note.indexOf(" e un [collegamento]", middle);
  const at = marker >= 0 ? marker : middle;
  const end = note.indexOf("\n", at);
  return end >= 0 ? end : note.length;
}
