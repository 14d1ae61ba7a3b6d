import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'

export default defineConfig({
  plugins: [react()],
  build: {
    // The page runs in WebKitGTK 2.50 only.
    target: 'safari16',
    // No preload links: WebKit's document-viewer cache model, which the
    // shell's pages run under, keeps no memory cache, so a preloaded module
    // was fetched a second time when imported.
    modulePreload: false,
    rollupOptions: {
      output: {
        manualChunks(id) {
          if (id.includes('node_modules/react') || id.includes('node_modules/scheduler')) {
            return 'react-vendor'
          }
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.js'],
    // Limits that only end a test that hangs: a loaded machine takes its
    // time over a render or a module's first import, and never comes near.
    testTimeout: 120000,
    hookTimeout: 120000,
  },
})
