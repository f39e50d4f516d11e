# Folioray — `make run` and `make test` do all set-up on a fresh Debian 12 /
# Ubuntu machine: system packages, npm packages, the interface and the host.

SHELL := /bin/bash
.DEFAULT_GOAL := build

BUILD_DIR := build
CMAKE_DIR := $(BUILD_DIR)/cmake
BIN := $(BUILD_DIR)/folioray
JOBS ?= $(shell nproc)

APT_PACKAGES := build-essential cmake pkg-config clang libclang-rt-14-dev \
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libbrotli-dev libsodium-dev libgtest-dev \
  webkit2gtk-driver xvfb xauth xdotool xclip dbus dbus-x11 gnome-keyring libsecret-tools \
  chromium poppler-utils minisign at-spi2-core libatk-adaptor python3-pyatspi gir1.2-atspi-2.0 \
  librsvg2-bin desktop-file-utils appstream dpkg-dev file fonts-noto-color-emoji

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps system-deps npm-deps ui host build run test test-host test-ui test-e2e bench bench-vault clean package install uninstall desktop-caches

# Installs only what is missing; `apt-get update` first because a fresh
# machine's package lists may be empty.
system-deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	command -v node >/dev/null || missing="$$missing nodejs"; \
	command -v npm >/dev/null || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  echo "Installo i pacchetti di sistema mancanti:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

npm-deps: node_modules/.package-lock.json

deps: system-deps npm-deps

ui: npm-deps
	npx vite build --logLevel warn

host: system-deps
	cmake -S host -B $(CMAKE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: deps
	$(MAKE) --no-print-directory ui
	$(MAKE) --no-print-directory host

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Folioray ha bisogno di una sessione grafica (DISPLAY o WAYLAND_DISPLAY non impostati)."; exit 1; fi
	./$(BIN)

test: build
	$(MAKE) --no-print-directory test-ui
	$(MAKE) --no-print-directory test-host
	$(MAKE) --no-print-directory test-e2e

test-ui:
	npx tsc --noEmit -p tsconfig.json
	npx depcruise ui --config .dependency-cruiser.cjs
	npx vitest run --passWithNoTests

test-host:
	cd $(CMAKE_DIR) && ctest --output-on-failure -j $(JOBS)

test-e2e:
	npx vitest run --config e2e/vitest.config.ts

# The Debian package, build/folioray_<version>_<arch>.deb.
package: build
	cd $(CMAKE_DIR) && cpack -G DEB

# For people who build from source: `make build`, then `sudo make install`
# (PREFIX defaults to /usr/local; DESTDIR stages the files elsewhere).
# `make uninstall` (same PREFIX and DESTDIR) removes what the last install
# put in place.
PREFIX ?= /usr/local
INSTALL_MANIFEST ?= $(BUILD_DIR)/install_manifest.txt

install:
	@test -x $(BIN) || { echo "Folioray non è ancora compilato: esegui prima make build"; exit 1; }
	DESTDIR="$(DESTDIR)" cmake --install $(CMAKE_DIR) --prefix "$(PREFIX)" --strip
	cp $(CMAKE_DIR)/install_manifest.txt $(INSTALL_MANIFEST)
	@[ -n "$(DESTDIR)" ] || $(MAKE) --no-print-directory desktop-caches SHARE_DIR="$(PREFIX)/share"

uninstall:
	@test -f $(INSTALL_MANIFEST) || { echo "Nessuna installazione da rimuovere ($(INSTALL_MANIFEST) non esiste)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(INSTALL_MANIFEST) | xargs -d '\n' rm -f --
	@[ -n "$(DESTDIR)" ] || $(MAKE) --no-print-directory desktop-caches SHARE_DIR="$(PREFIX)/share"
	rm -f $(INSTALL_MANIFEST)

# The menu and the icon theme read caches; refresh them where they exist
# (not in a DESTDIR staging folder: the target system does that).
desktop-caches:
	@if [ -f "$(SHARE_DIR)/icons/hicolor/index.theme" ] && command -v gtk-update-icon-cache >/dev/null; then \
	  gtk-update-icon-cache -q -t -f "$(SHARE_DIR)/icons/hicolor" || true; fi
	@if [ -d "$(SHARE_DIR)/applications" ] && command -v update-desktop-database >/dev/null; then \
	  update-desktop-database -q "$(SHARE_DIR)/applications" || true; fi

bench: build
	npx vite-node bench/startup/run.ts
	bash bench/stream/run.sh

bench-vault: build
	npx vite-node bench/vault/run.ts

clean:
	rm -rf $(BUILD_DIR) dist
