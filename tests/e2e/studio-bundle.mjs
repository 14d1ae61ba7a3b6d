// Builds the Print Studio mount into one script for the end-to-end tests, with
// the web interface's own Vite and React. The page keeps its own style sheet,
// which already holds the studio's rules.
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const ui = path.join(here, '..', '..', 'ui')
const modules = path.join(ui, 'node_modules')

export async function buildStudioMount() {
  const { build } = await import(pathToFileURL(path.join(modules, 'vite', 'dist', 'node', 'index.js')))
  const { default: react } = await import(
    pathToFileURL(path.join(modules, '@vitejs', 'plugin-react', 'dist', 'index.js'))
  )
  const outputs = await build({
    configFile: false,
    root: ui,
    logLevel: 'warn',
    plugins: [react()],
    resolve: {
      alias: {
        react: path.join(modules, 'react'),
        'react-dom': path.join(modules, 'react-dom'),
      },
    },
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      target: 'safari16',
      lib: {
        entry: path.join(here, 'studio-mount.jsx'),
        formats: ['iife'],
        name: 'studioMount',
        fileName: 'studio-mount',
      },
    },
  })
  const output = (Array.isArray(outputs) ? outputs[0] : outputs).output
  return output.find((chunk) => chunk.type === 'chunk').code
}
