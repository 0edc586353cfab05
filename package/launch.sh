#!/bin/sh
# Started by the handheld's menu: vireo runs from its own folder, where its
# ROMs, games, settings and screenshots are.
cd "$(dirname "$0")" || exit 1
exec ./vireo "$@"
