// The exported page's style sheet: a light, editorial page that reads well in
// any browser and prints on white paper.

import githubTheme from "highlight.js/styles/github.css?raw";
import katexCss from "katex/dist/katex.min.css?raw";

/** Where the exported page finds KaTeX's fonts: the page carries none of its own. */
export const KATEX_FONTS_URL = "https://cdn.jsdelivr.net/npm/katex@0.16.9/dist/fonts/";

/** KaTeX's style sheet with its relative font references sent to the CDN. */
export function katexCssWithRemoteFonts(css: string): string {
  return css.replace(/url\(\s*(['"]?)fonts\//g, (_, quote: string) => `url(${quote}${KATEX_FONTS_URL}`);
}

const SANS = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
const MONO = "'JetBrains Mono', ui-monospace, SFMono-Regular, Menlo, Consolas, monospace";

const pageCss = `:root {
  color-scheme: light;
}
*, *::before, *::after {
  box-sizing: border-box;
}
html, body {
  margin: 0;
  padding: 0;
}
body {
  background: #ffffff;
  color: #0a0a0a;
  font-family: 'Charter', 'Iowan Old Style', 'Georgia', 'Times New Roman', serif;
  font-size: 16px;
  line-height: 1.7;
  -webkit-font-smoothing: antialiased;
  -moz-osx-font-smoothing: grayscale;
}
main.document {
  max-width: 720px;
  margin: 0 auto;
  padding: 3rem 2rem 4rem;
}
main.document > :first-child {
  margin-top: 0;
}
main.document > :last-child {
  margin-bottom: 0;
}
h1, h2, h3, h4, h5, h6 {
  font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', 'Inter', system-ui, sans-serif;
  color: #09090b;
  font-weight: 700;
  margin: 1.8em 0 0.6em;
  line-height: 1.25;
}
h1 {
  font-size: 2em;
  border-bottom: 1px solid #e4e4e7;
  padding-bottom: 0.3em;
}
h2 {
  font-size: 1.5em;
  border-bottom: 1px solid #e4e4e7;
  padding-bottom: 0.3em;
}
h3 {
  font-size: 1.25em;
}
h4 {
  font-size: 1.1em;
}
h5, h6 {
  font-size: 1em;
  color: #3f3f46;
}
p {
  margin: 0.9em 0;
}
a {
  color: #047857;
  text-decoration: underline;
  text-underline-offset: 2px;
  text-decoration-color: rgba(5, 150, 105, 0.4);
}
a:hover {
  color: #047857;
  text-decoration-color: #047857;
}
strong {
  color: #09090b;
  font-weight: 700;
}
em {
  font-style: italic;
}
del {
  color: #71717a;
}
blockquote {
  border-left: 3px solid #10b981;
  background: #f4fdf8;
  padding: 0.7em 1.1em;
  color: #3f3f46;
  margin: 1em 0;
  border-radius: 0 6px 6px 0;
}
blockquote p {
  margin: 0.3em 0;
}
ul, ol {
  padding-left: 1.6em;
  margin: 0.9em 0;
}
ul {
  list-style-type: disc;
}
ol {
  list-style-type: decimal;
}
li {
  margin: 0.3em 0;
}
li::marker {
  color: #71717a;
}
li p {
  margin: 0.2em 0;
}
hr {
  border: none;
  border-top: 1px solid #e4e4e7;
  margin: 2.2em 0;
}
:not(pre) > code {
  background: #f4f4f5;
  color: #be185d;
  padding: 0.15em 0.4em;
  border-radius: 4px;
  font-size: 0.875em;
  font-family: ${MONO};
}
table {
  width: 100%;
  border-collapse: collapse;
  margin: 1.1em 0;
  font-size: 0.92em;
  border: 1px solid #e4e4e7;
  border-radius: 6px;
  overflow: hidden;
  font-family: ${SANS};
}
th, td {
  border: 1px solid #e4e4e7;
  padding: 0.6em 0.9em;
  text-align: left;
}
th {
  background: #fafafa;
  font-weight: 600;
  color: #09090b;
}
tbody tr:nth-child(even) td {
  background: #fafafa;
}
img {
  max-width: 100%;
  border-radius: 8px;
  margin: 1em 0;
}
input[type="checkbox"] {
  margin-right: 0.5em;
  accent-color: #10b981;
  transform: translateY(1px);
}
pre {
  background: #f8fafc;
  border: 1px solid #e4e4e7;
  border-radius: 8px;
  padding: 1em 1.1em;
  overflow-x: auto;
  margin: 1.1em 0;
  font-size: 0.875em;
  font-family: ${MONO};
  line-height: 1.55;
}
pre code,
pre code.hljs {
  background: transparent;
  padding: 0;
  color: #18181b;
  font-family: inherit;
}
.frontmatter-card {
  margin-bottom: 2rem;
  padding: 1.25rem 1.5rem;
  border: 1px solid #e4e4e7;
  background: #fafafa;
  border-radius: 8px;
  font-family: ${SANS};
}
.frontmatter-title {
  display: block;
  font-size: 0.75rem;
  letter-spacing: 0.08em;
  text-transform: uppercase;
  color: #047857;
  font-weight: 600;
  margin: 0 0 0.6rem 0;
  padding: 0;
  border: none;
}
.frontmatter-meta {
  display: grid;
  grid-template-columns: auto 1fr;
  gap: 0.4rem 0.9rem;
  font-size: 0.85rem;
}
.frontmatter-key {
  color: #71717a;
  font-family: 'JetBrains Mono', ui-monospace, monospace;
}
.frontmatter-value {
  color: #18181b;
}
.frontmatter-tags {
  display: flex;
  flex-wrap: wrap;
  gap: 0.3rem;
}
.frontmatter-tag {
  display: inline-flex;
  align-items: center;
  padding: 0.1rem 0.45rem;
  border-radius: 4px;
  background: rgba(16, 185, 129, 0.1);
  color: #047857;
  border: 1px solid rgba(16, 185, 129, 0.25);
  font-family: 'JetBrains Mono', ui-monospace, monospace;
  font-size: 0.7rem;
}`;

const diagramCss = `.mermaid-rendered {
  display: flex;
  justify-content: center;
  align-items: center;
  margin: 1.2em 0;
  padding: 1.2em;
  border: 1px solid #e4e4e7;
  border-radius: 8px;
  background: #fafafa;
  overflow-x: auto;
}
.mermaid-rendered svg {
  max-width: 100%;
  height: auto;
}
/* The diagrams are drawn in the app's dark theme; text that stands on the
   light box itself, not inside a shape, is inked dark to stay readable. */
.mermaid-rendered .messageText,
.mermaid-rendered .loopText,
.mermaid-rendered .loopText > tspan,
.mermaid-rendered .titleText {
  fill: #18181b !important;
  stroke: none !important;
}`;

/** The whole sheet: code theme, maths, page, diagrams. */
export function buildExportCss(): string {
  return [githubTheme, katexCssWithRemoteFonts(katexCss), pageCss, diagramCss].join("\n\n");
}
