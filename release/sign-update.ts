// Release tooling for signed updates.
//
//   npx vite-node release/sign-update.ts -- keygen --out-dir DIR [--no-password]
//   npx vite-node release/sign-update.ts -- sign --key DIR/folioray-update.key \
//       --package folioray_1.2.0_amd64.deb --version 1.2.0 \
//       --url https://…/folioray_1.2.0_amd64.deb [--platform linux-x86_64] \
//       [--notes TEXT | --notes-file FILE] [--pub-date 2025-03-01T10:00:00Z] [--manifest latest.json]
//
// The secret key is encrypted with the password in FOLIORAY_SIGNING_PASSWORD
// (--no-password stores it in the clear, for keys kept in a secret store).
// `sign` writes PACKAGE.minisig and adds the package to the manifest.

import { runCli } from "./cli";

runCli(process.argv.slice(2)).catch((e: unknown) => {
  console.error(e instanceof Error ? e.message : String(e));
  process.exit(1);
});
