import type { Config } from "tailwindcss";

export default {
  content: ["./ui/index.html", "./ui/**/*.{ts,tsx}"],
  theme: {
    extend: {
      // Tailwind's own stack, cut at start to the families found here (ui/common/fontStacks.ts).
      fontFamily: {
        mono: ['var(--ui-font-mono, ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace)'],
      },
    },
  },
  plugins: [],
} satisfies Config;
