// The update channel on loopback for the self-update tests: signing keys and a
// certificate made at test time, an installed copy of the program to update,
// and an https server whose answers the test writes.
import { execFileSync } from 'node:child_process'
import { copyFileSync, cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import https from 'node:https'
import path from 'node:path'
import { binary } from './harness.mjs'

// A self-signed certificate for 127.0.0.1 and its key, in `work`: the
// authority a test hands the program for a server of its own.
export function makeLoopbackCertificate(work) {
  const files = { certificate: path.join(work, 'tls.pem'), tlsKey: path.join(work, 'tls.key') }
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
      '-keyout', files.tlsKey, '-out', files.certificate, '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
    { stdio: 'ignore' },
  )
  return files
}

// A minisign key pair and a certificate for 127.0.0.1, in `work`.
export function makeUpdateKeys(work) {
  const keys = {
    publicKey: path.join(work, 'key.pub'),
    secretKey: path.join(work, 'key.sec'),
    ...makeLoopbackCertificate(work),
  }
  execFileSync('minisign', ['-G', '-W', '-f', '-p', keys.publicKey, '-s', keys.secretKey])
  return keys
}

// The signature of `file`, the package of `version`, as the release document
// carries it (base64). The trusted comment names the version and the platform.
export function signPackage(keys, file, version) {
  const comment = `tovanel-desktop ${version} linux-x86_64`
  execFileSync('minisign', ['-S', '-s', keys.secretKey, '-m', file, '-t', comment])
  return readFileSync(`${file}.minisig`).toString('base64')
}

// A package's tree: the program, its resources, the marker, and a note naming the tree.
export function stagePackage(folder, release) {
  mkdirSync(folder, { recursive: true })
  copyFileSync(binary, path.join(folder, 'tovanel-desktop'))
  cpSync(path.join(path.dirname(binary), 'assets'), path.join(folder, 'assets'), { recursive: true })
  writeFileSync(path.join(folder, '.tovanel-install'), '')
  writeFileSync(path.join(folder, 'release.txt'), release)
}

// The release document of `version` whose package is at `url`.
export function releaseDocument(version, notes, url, signature) {
  return {
    version,
    notes,
    pub_date: '2026-12-01T10:00:00Z',
    platforms: { 'linux-x86_64': { url, signature } },
  }
}

// Serves `handle(request, response, base)` over https on loopback, `base` being
// the server's own address. `requests` lists the paths asked for, in order.
export async function serveUpdates(keys, handle) {
  const requests = []
  const server = https.createServer(
    { key: readFileSync(keys.tlsKey), cert: readFileSync(keys.certificate) },
    (request, response) => {
      requests.push(request.url)
      handle(request, response, `https://127.0.0.1:${server.address().port}`)
    },
  )
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const base = `https://127.0.0.1:${server.address().port}`
  return {
    requests,
    // The program's environment for this channel.
    env: {
      TOVANEL_UPDATE_ENDPOINT: `${base}/update/latest.json`,
      TOVANEL_UPDATE_PUBKEY: readFileSync(keys.publicKey).toString('base64'),
      TOVANEL_UPDATE_CA_FILE: keys.certificate,
    },
    close() {
      server.closeAllConnections()
      server.close()
    },
  }
}
